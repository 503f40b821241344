// The real program started as a shell may start it: with standard streams closed, and
// under a low limit of open files.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/address_sanitizer.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

// brevora-cli run by bash after `setup` (redirections, a ulimit), with these arguments.
CliRun run_after(const std::string& setup, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/bin/bash", "-c", setup + " exec \"$0\" \"$@\"",
                                     cli_program()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess child(argv);
    return child.finish();
}

// A closed stream is never a descriptor the program opens for itself: output that cannot be
// written is a write error, a message that cannot be shown is lost, no input is none.
TEST(DescriptorsProcessTest, ClosedStandardStreams) {
    TestServer server;
    server.route("/r", TestServer::reply("302 Found", "Location: /there\r\n"));
    server.route("/ok", TestServer::reply("200 OK"));
    struct Row {
        const char* what;
        std::string setup;
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int status;
    };
    const Row rows[] = {
        {.what = "output closed",
         .setup = "exec >&-;",
         .arguments = {"resolve", server.url("/r")},
         .out = "",
         .err = "brevora-cli: write error: Bad file descriptor\n",
         .status = 3},
        {.what = "error closed",
         .setup = "exec 2>&-;",
         .arguments = {"resolve", server.url("/ok"), server.url("/r")},
         .out = "\n" + server.url("/there") + "\n",
         .err = "",
         .status = 1},
        {.what = "input closed",
         .setup = "exec <&-;",
         .arguments = {"resolve"},
         .out = "",
         .err = "",
         .status = 0},
        {.what = "input closed, links given",
         .setup = "exec <&-;",
         .arguments = {"resolve", server.url("/r")},
         .out = server.url("/there") + "\n",
         .err = "",
         .status = 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const CliRun run = run_after(row.setup, row.arguments);
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
        EXPECT_EQ(run.status, row.status);
    }
}

// Under a hard limit of 64 open files, -j 1024 keeps 8 requests in flight: 16 descriptors
// kept for the program, 6 for each request. Each answer takes the server a while, so that
// without the bound the requests (to one host, --per-host allowing them all) would all be
// under way at once and most find no descriptor left.
TEST(DescriptorsProcessTest, RequestsInFlightStayWithinTheLimitOfOpenFiles) {
    TestServer server;
    server.route("/r", [](const Request&, Connection& connection) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        connection.respond("302 Found", "Location: /there\r\n");
    });
    std::vector<std::string> arguments = {"resolve", "-j", "1024", "--per-host", "1024"};
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        arguments.push_back(server.url("/r?" + std::to_string(i)));
        expected += server.url("/there") + "\n";
    }
    const CliRun run = run_after("ulimit -n 64 &&", arguments);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err,
              "brevora-cli: -j 1024: only 8 requests in flight fit the limit of 64 open files\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(server.requests().size(), 100U);
}

// The sanitizers' own checks need descriptors too: the dynamic-type check reads memory
// through a pipe, and with none left it reports the thread's sound state object as
// invalid. The case runs in every build without them.
#ifndef BREVORA_ADDRESS_SANITIZER
// With every descriptor taken before it starts, a request says why it could not be made.
TEST(DescriptorsProcessTest, NoDescriptorLeftReadsTooManyOpenFiles) {
    TestServer server;
    server.route("/r", TestServer::reply("302 Found", "Location: /there\r\n"));
    std::string setup = "ulimit -n 24 &&";
    for (int descriptor = 3; descriptor < 22; ++descriptor) {
        setup += " exec " + std::to_string(descriptor) + "</dev/null;";
    }
    const CliRun run = run_after(setup, {"resolve", server.url("/r")});
    EXPECT_EQ(run.out, "\n");
    EXPECT_EQ(run.err,
              "brevora-cli: -j 8: only 1 request in flight fits the limit of 24 open files\n"
              "brevora-cli: " +
                  server.url("/r") + ": too many open files\n");
    EXPECT_EQ(run.status, 1);
}
#endif

}  // namespace
}  // namespace brevora::test
