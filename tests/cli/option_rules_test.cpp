// Rules between options: what breaks one, how its message reads, what --help says of it.

#include "cli/option_rules.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <stdexcept>
#include <vector>

namespace brevora::cli {
namespace {

// --a needs -L with a reason. --b conflicts with either of two options, named in one string. --c's
// rule is marked together, so its message reads "--c and --d" and carries no reason.
constexpr OptionRule kRules[] = {
    {.option = "--a", .needs = "-L", .why = "a needs it"},
    {.option = "--b", .conflicts = "--c or --d", .why = "b is alone"},
    {.option = "--c", .conflicts = "--d", .together = true},
};

// --a, --c and --d share one bool. The rows show the rules judge which options were given, not
// their values: "--c --d" still conflicts.
Result<void> judged(std::vector<std::string> arguments,
                    std::span<const OptionRule> rules = kRules) {
    CLI::App app("test");
    bool flag = false;
    std::string value;
    app.add_flag("-L,--follow", flag);
    app.add_flag("--a", flag);
    app.add_option("--b", value);
    app.add_flag("--c", flag);
    app.add_flag("--d", flag);
    // Reversed for the same reason as in CLI11's other tests: parse reads the vector from its
    // back.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
    return check_option_rules(app, rules);
}

// Only the first broken rule is reported, with its code and words. An option is matched under any
// of its names, as "--follow" for -L shows.
TEST(OptionRules, TheFirstBrokenRuleSaysWhy) {
    struct Row {
        std::vector<std::string> arguments;
        std::string_view code;  // empty: no rule broken
        std::string words;
    };
    const Row rows[] = {
        {{}, {}, {}},
        {{"--a", "-L"}, {}, {}},
        {{"--a", "--follow"}, {}, {}},  // any name of the option
        {{"--a"}, kMissingOption, "--a needs -L: a needs it"},
        {{"--b", "v", "--d"},
         kConflictingOptions,
         "--b cannot be used with --c or --d: b is alone"},
        {{"--b", "v", "--c"},
         kConflictingOptions,
         "--b cannot be used with --c or --d: b is alone"},
        {{"--b", "v"}, {}, {}},
        {{"--c", "--d"}, kConflictingOptions, "--c and --d cannot be used together"},
        // In the table's order: --a's rule before --c's.
        {{"--c", "--d", "--a"}, kMissingOption, "--a needs -L: a needs it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const Result<void> judgement = judged(row.arguments);
        ASSERT_EQ(static_cast<bool>(judgement), row.code.empty());
        if (!judgement) {
            EXPECT_EQ(judgement.failure().code, row.code);
            EXPECT_EQ(judgement.failure().words, row.words);
        }
    }
}

// A misspelt name in a table fails every parse, not only the one that gives the option.
TEST(OptionRules, ARuleNamingNoOptionIsAFaultOfTheTable) {
    // "--folow" names no registered option, so the check throws even though nothing was given.
    constexpr OptionRule kMisspelt[] = {{.option = "--a", .needs = "--folow"}};
    EXPECT_THROW(static_cast<void>(judged({}, kMisspelt)), std::logic_error);
    // "--e" is not registered; the rule is judged and throws once --a is given.
    constexpr OptionRule kNoSuchOption[] = {{.option = "--e", .conflicts = "--a"}};
    EXPECT_THROW(static_cast<void>(judged({"--a"}, kNoSuchOption)), std::logic_error);
}

// rule_notes writes one indented line per rule, in table order, each without its why.
TEST(OptionRules, NotesListEachRuleWithoutItsReason) {
    EXPECT_EQ(rule_notes(kRules),
              "    --a needs -L\n"
              "    --b cannot be used with --c or --d\n"
              "    --c and --d cannot be used together\n");
}

}  // namespace
}  // namespace brevora::cli
