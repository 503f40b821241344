#include "cli/option_rules.h"

#include <CLI/CLI.hpp>
#include <stdexcept>
#include <utility>

namespace brevora::cli {
namespace {

constexpr std::string_view kOr = " or ";

// A rule naming an option its command does not have is a fault of the table, found by the
// first parse of any command line rather than by the one that gives the option.
const CLI::Option& option_named(const CLI::App& command, std::string_view name) {
    const CLI::Option* option = command.get_option_no_throw(std::string(name));
    if (option == nullptr) {
        throw std::logic_error("an option rule names no option of " + command.get_name() + ": " +
                               std::string(name));
    }
    return *option;
}

bool given(const CLI::App& command, std::string_view name) {
    return option_named(command, name).count() > 0;
}

// Whether `test` holds for any of the names joined by " or ", in their order.
template <typename Test>
bool any_name(std::string_view names, const Test& test) {
    while (!names.empty()) {
        const std::size_t end = names.find(kOr);
        if (test(names.substr(0, end))) {
            return true;
        }
        names = end == std::string_view::npos ? std::string_view() : names.substr(end + kOr.size());
    }
    return false;
}

bool any_given(const CLI::App& command, std::string_view names) {
    return any_name(names, [&](std::string_view name) { return given(command, name); });
}

void check_names(const CLI::App& command, std::string_view names) {
    any_name(names, [&](std::string_view name) {
        option_named(command, name);
        return false;
    });
}

std::string rule_text(const OptionRule& rule) {
    std::string text;
    if (!rule.needs.empty()) {
        text.append(rule.option).append(" needs ").append(rule.needs);
    } else if (rule.together) {
        text.append(rule.option).append(" and ").append(rule.conflicts);
        text.append(" cannot be used together");
    } else {
        text.append(rule.option).append(" cannot be used with ").append(rule.conflicts);
    }
    return text;
}

}  // namespace

Result<void> check_option_rules(const CLI::App& command, std::span<const OptionRule> rules) {
    for (const OptionRule& rule : rules) {
        check_names(command, rule.option);
        check_names(command, rule.needs);
        check_names(command, rule.conflicts);
    }
    for (const OptionRule& rule : rules) {
        if (!given(command, rule.option)) {
            continue;
        }
        const bool broken = rule.needs.empty() ? any_given(command, rule.conflicts)
                                               : !any_given(command, rule.needs);
        if (broken) {
            std::string words = rule_text(rule);
            if (!rule.why.empty()) {
                words.append(": ").append(rule.why);
            }
            const std::string_view code = rule.needs.empty() ? kConflictingOptions : kMissingOption;
            return Failure{std::string(code), std::move(words)};
        }
    }
    return {};
}

std::string rule_notes(std::span<const OptionRule> rules) {
    std::string notes;
    for (const OptionRule& rule : rules) {
        notes.append("    ").append(rule_text(rule)).append("\n");
    }
    return notes;
}

}  // namespace brevora::cli
