// How brevora-cli answers its command line itself: help, version, usage errors.

#include <gtest/gtest.h>

#include "tests/cli/cli_process.h"

namespace brevora::test {
namespace {

constexpr const char* kUsage =
    "usage: brevora-cli resolve [options] [LINK...]\n"
    "       brevora-cli shorten [options] [ADDRESS...]\n"
    "       brevora-cli services\n"
    "       brevora-cli --help | --version\n";

TEST(UsageProcessTest, UsageErrorsGiveOneLineAndTheUsageWithStatus2) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Row rows[] = {
        {{}, "a command is needed: resolve, shorten or services"},
        {{"resolve", "--bogus"}, "The following argument was not expected: --bogus"},
        {{"frobnicate"}, "The following argument was not expected: frobnicate"},
        {{"resolve", "-j", "0", "x"}, "--jobs: Value 0 not in range 1 to 1024"},
        {{"resolve", "--jobs", "many"}, "--jobs: Value many not in range 1 to 1024"},
        {{"resolve", "--timeout", "-1", "x"}, "--timeout: Value -1 not in range 1 to 86400"},
        {{"shorten", "-s", "nope", "x"}, "unknown service: nope (see brevora-cli services)"},
        {{"shorten", "--endpoint", "ftp://h", "x"},
         "--endpoint: not an http or https address: ftp://h"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const CliRun run = run_cli(row.arguments);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "brevora-cli: " + row.message + "\n" + kUsage);
        EXPECT_EQ(run.status, 2);
    }
}

TEST(UsageProcessTest, VersionAndHelpGoToStandardOutput) {
    const CliRun version = run_cli({"--version"});
    EXPECT_EQ(version.out, "brevora-cli 1.0.0\n");
    EXPECT_EQ(version.status, 0);
    const CliRun help = run_cli({"resolve", "--help"});
    EXPECT_NE(help.out.find("--follow"), std::string::npos) << help.out;
    EXPECT_EQ(help.status, 0);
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
