// The user's credential lines (-H Authorization, Cookie) go to the input's own origin only,
// as curl sends them, unless --location-trusted: a short link must not hand them on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

// Two servers on one host at different ports. Each row checks which headers the second request of
// a two-request chain carries.
TEST(CredentialsProcessTest, CredentialLinesStayOnTheInputsOrigin) {
    // Another port of the same host is another origin.
    TestServer there;
    there.route("*", TestServer::reply("200 OK"));
    TestServer here;
    here.route("/same", TestServer::reply("302 Found", "Location: /end\r\n"));
    here.route("/end", TestServer::reply("200 OK"));
    here.route("/away",
               TestServer::reply("302 Found", "Location: " + there.url("/landed") + "\r\n"));
    // One chain: the input path, whether --location-trusted is given, the printed result, and
    // whether Authorization and Cookie reach the second request.
    struct Row {
        const char* what;
        std::string path;
        bool trusted;
        std::string result;
        bool credentials_follow;
    };
    const Row rows[] = {
        {.what = "a hop to another origin",
         .path = "/away",
         .trusted = false,
         .result = there.url("/landed"),
         .credentials_follow = false},
        {.what = "the same hop, trusted",
         .path = "/away",
         .trusted = true,
         .result = there.url("/landed"),
         .credentials_follow = true},
        {.what = "a hop on the same origin",
         .path = "/same",
         .trusted = false,
         .result = here.url("/end"),
         .credentials_follow = true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        here.clear_requests();
        there.clear_requests();
        // The cookie line is given in lower case and still counts as a credential line. X-Keep is
        // not a credential line.
        std::vector<std::string> arguments = {
            "resolve", "-L",          "-H", "Authorization: Bearer k1",
            "-H",      "cookie: s=1", "-H", "X-Keep: yes"};
        if (row.trusted) {
            arguments.emplace_back("--location-trusted");
        }
        arguments.push_back(here.url(row.path));
        const CliRun run = run_cli(arguments);
        EXPECT_EQ(run.out, row.result + "\n") << run.err;
        // Requests from here come first. Each chain has two requests, so requests[0] is always the
        // input's own request and requests[1] is the hop, whichever server received it.
        std::vector<Request> requests = here.requests();
        for (const Request& request : there.requests()) {
            requests.push_back(request);
        }
        // A wrong count ends the whole test, not only this row, because ASSERT returns from the
        // test body.
        ASSERT_EQ(requests.size(), 2U);
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer k1");
        EXPECT_EQ(requests[0].header("Cookie"), "s=1");
        const Request& next = requests[1];
        EXPECT_EQ(next.header("X-Keep"), "yes");
        // The raw request is printed on failure to show every header that was sent.
        EXPECT_EQ(next.header("Authorization").has_value(), row.credentials_follow) << next.raw;
        EXPECT_EQ(next.header("Cookie").has_value(), row.credentials_follow) << next.raw;
    }
}

}  // namespace
}  // namespace brevora::test
