#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/provider_set.h"

// Cleaning rules in the ClearURLs JSON format, the format users keep up to date:
//   {"providers": {"<name>": {"urlPattern": "...", "completeProvider": false,
//     "rules": [...], "rawRules": [...], "referralMarketing": [...],
//     "exceptions": [...], "redirections": [...]}, ...}}
// Every expression is compiled by PCRE2 (platform/regex) with JavaScript's syntax,
// ignoring case as the format's own engine does. Other keys are ignored.
namespace brevora {

struct CleaningRules {
    std::vector<CleaningProvider> providers;  // in the file's order
    // One line per expression that did not compile and was skipped: "provider \"x\":
    // rules: skipped \"(\": missing closing parenthesis at 1". Untrusted: escape to print.
    std::vector<std::string> warnings;
    // Why the text is no rules file, naming the line (and column) where that shows:
    // "line 3, column 7: syntax error ..."; none when it is one.
    std::optional<std::string> error;
};

CleaningRules read_clearurls_rules(std::string_view text);

}  // namespace brevora
