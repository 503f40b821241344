// How brevora-cli answers its command line itself: help, version, usage errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/cli_process.h"
#include "tests/support/test_ca.h"

namespace brevora::test {
namespace {

constexpr const char* kUsage =
    "usage: brevora-cli resolve [options] [LINK...]\n"
    "       brevora-cli shorten [options] [ADDRESS...]\n"
    "       brevora-cli check [options] [LINK...]\n"
    "       brevora-cli services\n"
    "       brevora-cli store info [--json] FILE\n"
    "       brevora-cli --help | --version\n"
    "Run 'brevora-cli COMMAND --help' for the options of a command.\n";

TEST(UsageProcessTest, UsageErrorsGiveOneLineAndTheUsageWithStatus2) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Row rows[] = {
        {{}, "a command is needed: resolve, shorten, check or services"},
        {{"resolve", "--bogus"}, "unknown option: --bogus"},
        {{"frobnicate"}, "unknown command: frobnicate"},
        {{"services", "extra"}, "unexpected argument: extra"},
        {{"store"}, "store needs a command: info"},
        {{"store", "info"}, "store info needs a FILE"},
        {{"resolve", "--timeout"}, "--timeout needs a value"},
        {{"resolve", "-j", "0", "x"}, "--jobs: 0 is not a whole number from 1 to 1024"},
        {{"resolve", "--jobs", "many"}, "--jobs: many is not a whole number from 1 to 1024"},
        {{"resolve", "--timeout", "-1", "x"},
         "--timeout: -1 is not a whole number from 1 to 86400"},
        // Values are decimal: CLI11 alone takes "0x10" and reads "010" as eight.
        {{"resolve", "-j", "0x10", "x"}, "--jobs: 0x10 is not a whole number from 1 to 1024"},
        {{"resolve", "--max-time", "1e3", "x"},
         "--max-time: 1e3 is not a whole number from 1 to 86400"},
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
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const CliRun run = run_cli(row.arguments);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "brevora-cli: " + row.message + "\n" + kUsage);
        EXPECT_EQ(run.status, 2);
    }
}

// A file of further CAs that holds no certificate is a usage error at start: else every
// https link would fail with "certificate not trusted" and hide the cause.
TEST(UsageProcessTest, CaFileWithoutACertificateIsAUsageError) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() /
        ("brevora-cacert-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(directory);
    struct Row {
        const char* name;
        std::string content;
        bool usable;
    };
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
        std::ofstream(file, std::ios::binary) << row.content;
        // An address nothing listens on: the usage check comes before any request.
        const CliRun run = run_cli({"resolve", "-q", "--cacert", file, "http://127.0.0.1:1/"});
        if (row.usable) {
            EXPECT_EQ(run.status, 1) << run.err;
        } else {
            EXPECT_EQ(run.err,
                      "brevora-cli: --cacert: no PEM certificate in " + file + "\n" + kUsage);
            EXPECT_EQ(run.status, 2);
        }
    }
    std::filesystem::remove_all(directory);
}

TEST(UsageProcessTest, VersionAndHelpGoToStandardOutput) {
    const CliRun version = run_cli({"--version"});
    EXPECT_EQ(version.out, "brevora-cli 1.0.0\n");
    EXPECT_EQ(version.status, 0);
    const CliRun help = run_cli({"resolve", "--help"});
    EXPECT_NE(help.out.find("--follow"), std::string::npos) << help.out;
    EXPECT_EQ(help.status, 0);
    // The command is not optional.
    const CliRun top = run_cli({"--help"});
    EXPECT_NE(top.out.find("Usage: brevora-cli [OPTIONS] COMMAND\n"), std::string::npos) << top.out;
}

TEST(UsageProcessTest, ServicesListsEachServiceWithItsEndpoint) {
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
