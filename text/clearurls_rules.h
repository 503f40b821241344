#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regex/pattern.h"

// Cleaning rules in the ClearURLs JSON format, the format users keep up to date:
//   {"providers": {"<name>": {"urlPattern": "...", "completeProvider": false,
//     "rules": [...], "rawRules": [...], "referralMarketing": [...],
//     "exceptions": [...], "redirections": [...]}, ...}}
// Every expression is compiled by PCRE2 (platform/regex) with JavaScript's syntax,
// ignoring case as the format's own engine does. Other keys are ignored.
namespace brevora {

struct CleaningProvider {
    std::string name;
    regex::SharedCode url_pattern;  // the addresses the provider applies to
    bool complete = false;          // the whole site only tracks
    // Each matches a whole parameter name (decoded): "rules" and "referralMarketing", as
    // few patterns as compile together.
    std::vector<regex::SharedCode> field_rules;
    std::vector<regex::SharedCode> raw_rules;     // text cut out of the whole address
    std::vector<regex::SharedCode> exceptions;    // addresses the provider leaves alone
    std::vector<regex::SharedCode> redirections;  // group 1: the target an address carries
};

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
