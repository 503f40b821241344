// The code each command's option check fails with: the words are the usage process
// tests'.

#include <gtest/gtest.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "cli/header_argument.h"
#include "cli/option_rules.h"
#include "cli/option_values.h"
#include "cli/resolve_command.h"
#include "cli/shorten_command.h"
#include "tests/support/temp_file.h"

namespace brevora::cli {
namespace {

using test::TempFile;

// The arguments after the command's name, as the command's check judges them. The output
// formats are the common options' (options.cpp): added here as flags.
Result<void> checked(const std::string& command, std::vector<std::string> arguments) {
    // Each call builds a fresh app; only the chosen command's options are registered, so the other
    // two option structs stay unused.
    CLI::App app("test");
    ResolveOptions resolve;
    ShortenOptions shorten;
    CheckOptions check;
    if (command == "resolve") {
        app.add_flag("--tsv");
        app.add_flag("--json");
        add_resolve_options(app, resolve);
    } else if (command == "shorten") {
        add_shorten_options(app, shorten);
    } else {
        add_check_options(app, check);
    }
    // CLI11's vector overload of parse reads its arguments from the back, so the list is reversed
    // to be parsed in the given order.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
    // The command's check runs after parsing and sees through app which options were given.
    return command == "resolve"   ? check_resolve_options(app, resolve)
           : command == "shorten" ? check_shorten_options(app, shorten)
                                  : check_check_options(app, check);
}

// key's first line is "k1" once trimmed, so it is usable. blank's first line holds only a space,
// so --key-file on it is a bad value rather than an unreadable file.
TEST(OptionChecks, EachCauseHasItsCode) {
    const TempFile key("option-checks-key", "  k1 \r\nk2\n");
    const TempFile blank("option-checks-blank", " \nk2\n");
    struct Row {
        std::string command;
        std::vector<std::string> arguments;
        std::string_view code;  // empty: the options can be used
    };
    // -H and -A refusals surface here as kBadHeader, so the resolve check reads the header
    // arguments too. --offline alone misses an option under the store's rules.
    const Row rows[] = {
        {"resolve", {"-L", "--max-hops", "3", "-H", "X-A: 1", "-A", "a"}, {}},
        {"resolve", {"--raw", "-L"}, kConflictingOptions},
        {"resolve", {"--max-hops", "3"}, kMissingOption},
        {"resolve", {"--offline"}, kMissingOption},  // the store's rules
        {"resolve", {"--fail-on", "bogus"}, kBadOptionValue},
        {"resolve", {"-H", "X A: v"}, kBadHeader},
        {"resolve", {"-A", "a\x1b"}, kBadHeader},
        {"shorten", {"-s", "keyed", "--key-file", key.path()}, {}},
        {"shorten", {"--key", "k", "--key-file", key.path()}, kConflictingOptions},
        {"shorten", {"-s", "nope"}, kBadOptionValue},
        {"shorten", {"--endpoint", "ftp://h"}, kBadOptionValue},
        {"shorten", {"--key-file", blank.path()}, kBadOptionValue},
        {"shorten", {"--key-file", "/nonexistent/key"}, kUnreadableFile},
        {"check", {"--fail-on", "idn"}, {}},
        {"check", {"--tsv", "--json"}, kConflictingOptions},
        {"check", {"--fail-on", "idn,"}, kBadOptionValue},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command + " " + testing::PrintToString(row.arguments));
        const Result<void> result = checked(row.command, row.arguments);
        // A row passes only when success matches an empty code; the code is compared only on
        // failure.
        ASSERT_EQ(static_cast<bool>(result), row.code.empty());
        if (!result) {
            EXPECT_EQ(result.failure().code, row.code) << result.failure().words;
        }
    }
}

// first_line_of_file keeps the first line trimmed of spaces, tabs and CR. For example, "  k1
// \r\nk2\n" gives "k1". A line of 4096 characters is read, with or without a newline, while one of
// 4097 is refused. An empty file and a blank first line are refused as bad values.
TEST(OptionChecks, TheFirstLineOfAKeyFile) {
    const std::string longest(4096, 'k');
    struct Row {
        std::string content;
        std::string line;       // when read
        std::string_view code;  // empty: read
    };
    const Row rows[] = {
        {"  k1 \r\nk2\n", "k1", {}},
        {"\tk1", "k1", {}},
        {longest, longest, {}},
        {longest + "\n", longest, {}},
        {longest + "k", "", kBadOptionValue},
        {"", "", kBadOptionValue},
        {" \r\nk2\n", "", kBadOptionValue},
    };
    for (const Row& row : rows) {
        // Only the first 20 characters go into the trace, so the 4096-character rows stay
        // readable.
        SCOPED_TRACE(row.content.substr(0, 20));
        const TempFile file("first-line", row.content);
        const Result<std::string> line = first_line_of_file(file.path());
        ASSERT_EQ(static_cast<bool>(line), row.code.empty());
        if (line) {
            EXPECT_EQ(*line, row.line);
        } else {
            EXPECT_EQ(line.failure().code, row.code);
        }
    }
    // A path that cannot be opened is kUnreadableFile, kept apart from the content faults above.
    const Result<std::string> missing = first_line_of_file("/nonexistent/key");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.failure().code, kUnreadableFile);
}

// fail_on_flags reads a comma list into a SignalSet whose joined() gives the list back. An unknown
// flag's message begins with the option and the quoted flag; whatever follows is not checked.
TEST(OptionChecks, FailOnNamesTheOption) {
    EXPECT_EQ(fail_on_flags("idn,port")->joined(), "idn,port");
    const Result<SignalSet> bad = fail_on_flags("bogus");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.failure().code, kBadOptionValue);
    EXPECT_EQ(bad.failure().words.substr(0, 33), "--fail-on: no such flag: 'bogus' ");
}

}  // namespace
}  // namespace brevora::cli
