#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace CLI {
class App;
}

namespace brevora::cli {

// One rule between the options of a command: `option` needs one of `needs`, or cannot be
// used with any of `conflicts` (names joined by " or "). `why` follows the rule in its
// message; `together` words a conflict as both options' fault.
struct OptionRule {
    std::string_view option;
    std::string_view needs{};
    std::string_view conflicts{};
    std::string_view why{};
    bool together = false;
};

// The failures of a broken rule: an option given without one it needs, or with one it
// cannot be used with.
inline constexpr std::string_view kMissingOption = "missing_option";
inline constexpr std::string_view kConflictingOptions = "conflicting_options";

// Fails at the first rule the options given to `command` break, in the table's order, with
// the words "--max-hops needs -L: without it one request is made", "--tsv and --json cannot
// be used together: choose one output format". Throws std::logic_error when a rule names an
// option `command` does not have.
Result<void> check_option_rules(const CLI::App& command, std::span<const OptionRule> rules);

// The rules for --help, one an indented line: "    --max-hops needs -L".
std::string rule_notes(std::span<const OptionRule> rules);

}  // namespace brevora::cli
