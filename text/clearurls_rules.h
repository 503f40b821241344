#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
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
};

// The failure of a text that is no rules file (half a file is none either), its words
// naming the line (and column) where that shows: "line 3, column 7: syntax error ...".
inline constexpr std::string_view kBadRulesFile = "bad_rules_file";

Result<CleaningRules> read_clearurls_rules(std::string_view text);

}  // namespace brevora
