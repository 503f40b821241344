// Rules between options: what breaks one, how its message reads, what --help says of it.

#include "cli/option_rules.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <stdexcept>
#include <vector>

namespace brevora::cli {
namespace {

constexpr OptionRule kRules[] = {
    {.option = "--a", .needs = "-L", .why = "a needs it"},
    {.option = "--b", .conflicts = "--c or --d", .why = "b is alone"},
    {.option = "--c", .conflicts = "--d", .together = true},
};

std::optional<std::string> judged(std::vector<std::string> arguments,
                                  std::span<const OptionRule> rules = kRules) {
    CLI::App app("test");
    bool flag = false;
    std::string value;
    app.add_flag("-L,--follow", flag);
    app.add_flag("--a", flag);
    app.add_option("--b", value);
    app.add_flag("--c", flag);
    app.add_flag("--d", flag);
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
    return broken_rule(app, rules);
}

TEST(OptionRules, TheFirstBrokenRuleSaysWhy) {
    struct Row {
        std::vector<std::string> arguments;
        std::optional<std::string> message;
    };
    const Row rows[] = {
        {{}, std::nullopt},
        {{"--a", "-L"}, std::nullopt},
        {{"--a", "--follow"}, std::nullopt},  // any name of the option
        {{"--a"}, "--a needs -L: a needs it"},
        {{"--b", "v", "--d"}, "--b cannot be used with --c or --d: b is alone"},
        {{"--b", "v", "--c"}, "--b cannot be used with --c or --d: b is alone"},
        {{"--b", "v"}, std::nullopt},
        {{"--c", "--d"}, "--c and --d cannot be used together"},
        // In the table's order: --a's rule before --c's.
        {{"--c", "--d", "--a"}, "--a needs -L: a needs it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        EXPECT_EQ(judged(row.arguments), row.message);
    }
}

// A misspelt name in a table fails every parse, not only the one that gives the option.
TEST(OptionRules, ARuleNamingNoOptionIsAFaultOfTheTable) {
    constexpr OptionRule kMisspelt[] = {{.option = "--a", .needs = "--folow"}};
    EXPECT_THROW(judged({}, kMisspelt), std::logic_error);
    constexpr OptionRule kNoSuchOption[] = {{.option = "--e", .conflicts = "--a"}};
    EXPECT_THROW(judged({"--a"}, kNoSuchOption), std::logic_error);
}

TEST(OptionRules, NotesListEachRuleWithoutItsReason) {
    EXPECT_EQ(rule_notes(kRules),
              "    --a needs -L\n"
              "    --b cannot be used with --c or --d\n"
              "    --c and --d cannot be used together\n");
}

}  // namespace
}  // namespace brevora::cli
