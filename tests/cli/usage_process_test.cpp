// How brevora-cli answers its command line itself: help, version, usage errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/cli/cli_process.h"
#include "tests/support/test_ca.h"

namespace brevora::test {
namespace {

// What a usage error says after its reason: where to read more, as git says it.
std::string hint(const std::string& command) {
    // Builds the second line of each usage error. An empty command gives "see 'brevora-cli
    // --help'", and "store info" gives "see 'brevora-cli store info --help'": the space after the
    // command is added only when one is named.
    return "see 'brevora-cli " + (command.empty() ? "" : command + " ") + "--help'\n";
}

// Each row runs the program once and needs the exact two-line error on standard error, nothing on
// standard output, and exit status 2. The hint's command is worked out from the row's arguments
// rather than written into each row.
TEST(UsageProcessTest, UsageErrorsGiveOneLineAndWhereToLookWithStatus2) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Row rows[] = {
        {{}, "a command is needed: resolve, shorten, check or services"},
        {{"-V"}, "unknown option: -V"},
        {{"--bogus", "resolve"}, "unknown option: --bogus"},
        {{"help", "bogus"}, "unknown command: bogus"},
        {{"help", "resolve", "extra"}, "unexpected argument: extra"},
        {{"resolve", "-L", "-I", "--canonical", "x"},
         "--canonical cannot be used with -I: a HEAD answer has no page to read"},
        {{"resolve", "--bogus"}, "unknown option: --bogus"},
        {{"frobnicate"}, "unknown command: frobnicate"},
        {{"services", "extra"}, "unexpected argument: extra"},
        {{"store"}, "store needs a command: info"},
        {{"store", "info"}, "store info needs a FILE"},
        {{"resolve", "--timeout"}, "--timeout needs a value"},
        {{"resolve", "-j", "0", "x"}, "--jobs: 0 is not a whole number from 1 to 1024"},
        {{"resolve", "--jobs", "many"}, "--jobs: many is not a whole number from 1 to 1024"},
        {{"resolve", "--timeout", "-1", "x"}, "--timeout: -1 is not a number from 0.001 to 86400"},
        {{"resolve", "--timeout", "0.0004", "x"},
         "--timeout: 0.0004 is not a number from 0.001 to 86400"},
        {{"shorten", "--max-time", "86400.5", "x"},
         "--max-time: 86400.5 is not a number from 0.001 to 86400"},
        // Values are decimal: CLI11 alone takes "0x10" and reads "010" as eight.
        {{"resolve", "-j", "0x10", "x"}, "--jobs: 0x10 is not a whole number from 1 to 1024"},
        {{"resolve", "--max-time", "1e3", "x"},
         "--max-time: 1e3 is not a number from 0.001 to 86400"},
        {{"resolve", "-L", "--max-hops", "1001", "x"},
         "--max-hops: 1001 is not a whole number from 1 to 1000"},
        {{"resolve", "-j", "99999999999999999999", "x"},
         "--jobs: 99999999999999999999 is not a whole number from 1 to 1024"},
        {{"resolve", "--per-host", "0", "x"}, "--per-host: 0 is not a whole number from 1 to 1024"},
        {{"resolve", "--retries", "101", "x"},
         "--retries: 101 is not a whole number from 0 to 100"},
        {{"resolve", "--retries", "-1", "x"}, "--retries: -1 is not a whole number from 0 to 100"},
        {{"resolve", "--rate", "0", "x"}, "--rate: 0 is not a number from 0.001 to 100000"},
        {{"resolve", "--rate", "0.0001", "x"},
         "--rate: 0.0001 is not a number from 0.001 to 100000"},
        {{"resolve", "--rate", "100001", "x"},
         "--rate: 100001 is not a number from 0.001 to 100000"},
        {{"resolve", "--rate", "1e3", "x"}, "--rate: 1e3 is not a number from 0.001 to 100000"},
        {{"resolve", "--rate", "nan", "x"}, "--rate: nan is not a number from 0.001 to 100000"},
        {{"resolve", "--rate", "1.2.3", "x"}, "--rate: 1.2.3 is not a number from 0.001 to 100000"},
        {{"shorten", "-s", "nope", "x"}, "unknown service: nope (see brevora-cli services)"},
        {{"shorten", "--endpoint", "ftp://h", "x"},
         "--endpoint: not an http or https address: ftp://h"},
        // Options that contradict each other.
        {{"resolve", "--tsv", "--json", "x"},
         "--tsv and --json cannot be used together: choose one output format"},
        {{"shorten", "--json", "--tsv", "x"},
         "--tsv and --json cannot be used together: choose one output format"},
        {{"resolve", "--max-hops", "3", "x"},
         "--max-hops needs -L: without it one request is made"},
        {{"resolve", "-L", "--raw", "x"},
         "--raw cannot be used with -L: a followed chain ends at an absolute address"},
        {{"shorten", "-s", "keyed", "--key", "k", "--key-file", "/dev/null", "x"},
         "--key and --key-file cannot be used together: give the key once"},
        {{"shorten", "-s", "keyed", "--key-file", "/nonexistent/key", "x"},
         "--key-file: no key on the first line of /nonexistent/key"},
        {{"resolve", "--cacert", "/nonexistent/ca.pem", "x"},
         "--cacert: file does not exist: /nonexistent/ca.pem"},
        // What the terminal gets of an argument is escaped.
        {{"\x1b]0;title\x07"}, "unknown command: \\x1b]0;title\\x07"},
    };
    for (const Row& row : rows) {
        // Prints the argument list with any failure, so the failing row can be found in the table.
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const CliRun run = run_cli(row.arguments);
        EXPECT_EQ(run.out, "");
        // The help pointed to is that of the command named, the program's when none is.
        std::string command;
        // The first argument that names a command sets the hint, whatever comes before it.
        // {"--bogus", "resolve"} points to resolve's help, while a row naming no command, such as
        // {"frobnicate"} or the escaped argument, points to the program's.
        for (std::size_t i = 0; i < row.arguments.size(); ++i) {
            const std::string& argument = row.arguments[i];
            if (argument == "resolve" || argument == "shorten" || argument == "services") {
                command = argument;
                break;
            }
            if (argument == "store") {
                // The bounds check comes before reading the next argument. So {"store"} alone
                // gives the "store" hint, and {"store", "info"} gives "store info".
                const bool info = i + 1 < row.arguments.size() && row.arguments[i + 1] == "info";
                command = info ? "store info" : "store";
                break;
            }
        }
        // Only a leading help with more than two arguments points to help's own page. {"help",
        // "bogus"} has two and keeps the program's hint; {"help", "resolve", "extra"} would
        // otherwise take resolve from the loop above.
        if (row.arguments.size() > 2 && row.arguments.front() == "help") {
            command = "help";  // "help resolve extra": help was given one word too many
        }
        // The whole of standard error is compared, so the program must print exactly the prefixed
        // message line and then the hint, with nothing around them.
        EXPECT_EQ(run.err, "brevora-cli: " + row.message + "\n" + hint(command));
        EXPECT_EQ(run.status, 2);
    }
}

// A file of further CAs that holds no certificate is a usage error at start: else every
// https link would fail with "certificate not trusted" and hide the cause.
TEST(UsageProcessTest, CaFileWithoutACertificateIsAUsageError) {
    // A directory of its own under the system temporary directory, named with the run's random
    // seed from gtest, holds the CA files written below.
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() /
        ("brevora-cacert-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(directory);
    struct Row {
        const char* name;
        std::string content;
        bool usable;
    };
    // Four files hold no certificate: nothing, plain text, a PEM private key, and a certificate
    // block marked broken. Only the test CA's own PEM is usable.
    const Row rows[] = {
        {"empty", "", false},
        {"text", "not a certificate\n", false},
        {"a key only", TestCa::shared().server().key_pem, false},
        {"broken PEM",
         "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n",
         false},
        {"the CA", TestCa::shared().ca_pem(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = (directory / row.name).string();
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the program reads it.
        std::ofstream(file, std::ios::binary) << row.content;
        // An address nothing listens on: the usage check comes before any request.
        const CliRun run = run_cli({"resolve", "-q", "--cacert", file, "http://127.0.0.1:1/"});
        // A usable file passes the start-up check, so the run reaches its request and ends with
        // status 1 from the failed connection rather than 2. Standard error is shown if it does
        // not.
        if (row.usable) {
            EXPECT_EQ(run.status, 1) << run.err;
        } else {
            // Each unusable file gives the same message naming its path, followed by resolve's
            // hint, since resolve is the command given.
            EXPECT_EQ(run.err, "brevora-cli: --cacert: no PEM certificate in " + file + "\n" +
                                   hint("resolve"));
            EXPECT_EQ(run.status, 2);
        }
    }
    // Only EXPECT checks are used above, so a failing row does not return early and the directory
    // is still removed.
    std::filesystem::remove_all(directory);
}

// Asked-for output goes to standard output with status 0. The version is checked as one exact
// line; the help texts are checked only for one piece each, so their other wording can change.
TEST(UsageProcessTest, VersionAndHelpGoToStandardOutput) {
    const CliRun version = run_cli({"--version"});
    EXPECT_EQ(version.out, "brevora-cli 1.0.0\n");
    EXPECT_EQ(version.status, 0);
    const CliRun help = run_cli({"resolve", "--help"});
    EXPECT_NE(help.out.find("--follow"), std::string::npos) << help.out;
    EXPECT_EQ(help.status, 0);
    // The command is not optional.
    const CliRun top = run_cli({"--help"});
    // Searched with its newline, so the usage line must end right after COMMAND.
    EXPECT_NE(top.out.find("Usage: brevora-cli [OPTIONS] COMMAND\n"), std::string::npos) << top.out;
}

// `help` prints what --help prints, for the program and for each command.
TEST(UsageProcessTest, HelpCommandPrintsWhatHelpPrints) {
    // Each const char* becomes a std::string copy. The empty name stands for the program itself,
    // asked as a bare help and a bare --help.
    for (const std::string command : {"", "resolve", "shorten", "check", "services", "help"}) {
        SCOPED_TRACE(command);
        // Both branches of the conditional name the vector type, because two brace lists alone
        // could not give the conditional a type.
        const CliRun asked = run_cli(command.empty() ? std::vector<std::string>{"help"}
                                                     : std::vector<std::string>{"help", command});
        const CliRun option =
            run_cli(command.empty() ? std::vector<std::string>{"--help"}
                                    : std::vector<std::string>{command, "--help"});
        // The two ways must give byte-for-byte the same text, and the help for help itself is
        // included.
        EXPECT_EQ(asked.out, option.out);
        // Requiring nonempty output keeps two empty outputs from passing as equal.
        EXPECT_NE(asked.out, "");
        EXPECT_EQ(asked.err, "");
        EXPECT_EQ(asked.status, 0);
    }
}

// Each command's help speaks of that command alone: its exit statuses, its record.
TEST(UsageProcessTest, EachHelpShowsWhatAppliesToItsCommand) {
    // present holds texts the command's help must contain, and absent holds texts it must not,
    // such as the --store option or another command's record fields.
    struct Row {
        std::string command;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Row rows[] = {
        {"services", {"Exit status: 0 the list was written"}, {"gave none", "--store", "JSON"}},
        {"shorten",
         {"\"hops\":[]", "1 at least one gave none"},
         {"\"kind\"", "redirect", "--store", "--fail-on"}},
        {"check", {"flagged"}, {"--store", "--clean", "\"hops\""}},
        {"resolve", {"4 the --store", "flagged", "\"kind\":\"redirect\""}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        // Only standard output is read here; the status of --help is checked in
        // VersionAndHelpGoToStandardOutput.
        const std::string help = run_cli({row.command, "--help"}).out;
        for (const std::string& text : row.present) {
            EXPECT_NE(help.find(text), std::string::npos) << text;
        }
        for (const std::string& text : row.absent) {
            EXPECT_EQ(help.find(text), std::string::npos) << text;
        }
    }
}

// Reads the whole file as bytes into a string; a file that cannot be opened gives an empty string.
std::string file_text(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The option names ("-L", "--follow") in a text, in the form a person types them.
std::set<std::string> option_names(const std::string& text) {
    std::set<std::string> names;
    // Group 2 is one or two dashes, a letter, then letters and dashes. Group 1 must be the start
    // of the text or a space, comma, bar, double quote or opening parenthesis, so "x-ray" or "-1"
    // are not taken. From "  -L, --follow" it takes -L and --follow; from "--max-hops=N" it takes
    // --max-hops, because '=' ends the name.
    const std::regex option(R"((^|[\s,|"(])(--?[A-Za-z][A-Za-z-]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        names.insert((*it)[2]);
    }
    return names;
}

// The options --help lists for a command: the first word(s) of its option lines.
std::set<std::string> help_options(const std::string& command) {
    std::set<std::string> names;
    for (const std::string& line : lines_of(run_cli({command, "--help"}).out)) {
        // Option lines begin with two spaces and a dash, and the name column ends at the next
        // double space after position 2, so options mentioned in a description are not counted.
        // For example, "  -L, --follow  follow (see --max-hops)" gives {-L, --follow}. A line
        // without a double space is read whole.
        if (line.starts_with("  -")) {
            names.merge(option_names(line.substr(0, line.find("  ", 2))));
        }
    }
    // -h and --help are dropped so that only each command's own options are compared with the
    // manual and the completion.
    names.erase("-h");
    names.erase("--help");
    return names;
}

// The options the manual page lists under the command's subsections of OPTIONS
// ("resolve", "resolve and shorten"): the first line of each entry, "\-" read as "-".
std::set<std::string> man_options(const std::string& command) {
    // The manual page writes dashes as "\-"; the pattern matches a backslash followed by a dash
    // and turns it into a plain dash before any option is read.
    std::string page =
        std::regex_replace(file_text(BREVORA_CLI_MAN_PAGE), std::regex(R"(\\-)"), "-");
    const std::string options = page.substr(page.find(".SH OPTIONS"));
    std::set<std::string> names;
    std::string section;
    bool entry = false;
    // Reading stops at the next ".SH " at the start of a line, searched from position 1 so the
    // OPTIONS heading itself is not found. With no later section, the rest of the page is read.
    std::istringstream lines(options.substr(0, options.find("\n.SH ", 1)));
    // A .SS line sets the current subsection; a .TP line marks the next line as an entry's first
    // line; any other line clears that mark. So only the line right after .TP is read, and only
    // when the subsection names the command as a whole word: ".SS resolve and shorten" counts for
    // resolve and shorten but not for check.
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(".SS ")) {
            section = line;
        } else if (line == ".TP") {
            entry = true;
            continue;
        } else if (entry && std::regex_search(section, std::regex("\\b" + command + "\\b"))) {
            names.merge(option_names(line));
        }
        entry = false;
    }
    return names;
}

// The options the bash completion offers after the command.
std::set<std::string> completion_options(const std::string& command) {
    const std::string script = file_text(BREVORA_CLI_COMPLETION);
    std::smatch common;
    // Captures the quoted word list of the common variable. Without such a line the submatch is
    // unmatched, and $common below becomes empty.
    std::regex_search(script, common, std::regex(R"re(local common="([^"]*)")re"));
    std::smatch list;
    // Finds the case branch for the command (spaces, the name and ')' on one line) whose next line
    // holds compgen -W "...", and captures that quoted list.
    const std::regex words("\n +" + command + R"re(\)\n[^\n]*compgen -W "([^"]*)")re");
    if (!std::regex_search(script, list, words)) {
        // No branch gives an empty set, which then fails to equal the nonempty help set.
        return {};
    }
    std::set<std::string> names =
        option_names(std::regex_replace(list[1].str(), std::regex(R"(\$common)"), common[1].str()));
    names.erase("--help");
    return names;
}

// --help, the manual page and the bash completion offer each command the same options.
TEST(UsageProcessTest, HelpManualAndCompletionAgree) {
    for (const std::string command : {"resolve", "shorten", "check"}) {
        SCOPED_TRACE(command);
        const std::set<std::string> help = help_options(command);
        // More than four options are required, so a help parse that found almost nothing cannot
        // match an equally empty manual or completion.
        EXPECT_GT(help.size(), 4U);
        EXPECT_EQ(man_options(command), help);
        EXPECT_EQ(completion_options(command), help);
    }
    // services takes no option but help, so its help lists none once -h and --help are dropped.
    EXPECT_EQ(help_options("services"), std::set<std::string>{});
}

TEST(UsageProcessTest, ServicesListsEachServiceWithItsEndpoint) {
    // Each line is a service name, a tab and its endpoint, in a fixed order. The whole output is
    // compared, so adding, removing or reordering a service changes it.
    const CliRun run = run_cli({"services"});
    EXPECT_EQ(run.out,
              "tencent\thttp://sa.sogou.com\n"
              "sina\thttps://service.weibo.com\n"
              "keyed\thttp://suo.im\n"
              "isgd\thttps://is.gd\n"
              "vgd\thttps://v.gd\n"
              "tinyurl\thttps://tinyurl.com\n"
              "dagd\thttps://da.gd\n");
    EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace brevora::test
