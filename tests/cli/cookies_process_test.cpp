// The real brevora-cli with servers that set cookies: each input's chain carries its own,
// and no other input ever sees them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

std::string query_value(const Request& request, const std::string& name) {
    const std::string key = name + "=";
    const std::size_t at = request.target.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t end = request.target.find('&', at);
    return request.target.substr(at + key.size(),
                                 end == std::string::npos ? end : end - at - key.size());
}

class CookiesProcessTest : public testing::Test {
protected:
    CookiesProcessTest() {
        // A cookie check: without the cookie, set it and come back; with it, the page.
        server.route("/check", [](const Request& request, Connection& connection) {
            if (request.header("Cookie") == "seen=1") {
                connection.respond("200 OK", "Content-Type: text/html\r\n", "<p>in</p>");
                return;
            }
            connection.respond("302 Found", "Set-Cookie: seen=1\r\nLocation: /check\r\n");
        });
        // Sets the same cookie and sends the client back for ever.
        server.route("/always",
                     TestServer::reply("302 Found", "Set-Cookie: seen=1\r\nLocation: /always\r\n"));
        // Sets a cookie naming its input, then ends on /end.
        server.route("/set", [](const Request& request, Connection& connection) {
            const std::string input = query_value(request, "input");
            connection.respond("302 Found", "Set-Cookie: from=" + input +
                                                "\r\nLocation: /end?input=" + input + "\r\n");
        });
        server.route("/end", TestServer::reply("200 OK", "Content-Type: text/plain\r\n", "end"));
    }

    std::string url(std::string_view path) const { return server.url(path); }

    TestServer server;
};

TEST_F(CookiesProcessTest, ASetCookieThenReloadIsFollowedOnce) {
    const CliRun run = run_cli({"resolve", "-L", url("/check")});
    EXPECT_EQ(run.out, url("/check") + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(server.requests().size(), 2U);
    EXPECT_EQ(server.requests()[1].header("Cookie"), "seen=1");
}

TEST_F(CookiesProcessTest, ALoopThatSetsTheSameCookieStillEnds) {
    const CliRun run = run_cli({"resolve", "-L", url("/always")});
    EXPECT_EQ(run.out, "\n");
    EXPECT_NE(run.err.find("redirect loop"), std::string::npos) << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(server.requests().size(), 2U);
}

// With one worker, one libcurl handle serves every input in turn; with four, inputs run
// side by side. Either way an input's requests carry only the cookies its own chain set.
TEST_F(CookiesProcessTest, CookiesNeverCrossInputs) {
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        server.clear_requests();
        std::vector<std::string> arguments{"resolve", "-L", "-j", jobs};
        std::string expected;
        for (int input = 0; input < 8; ++input) {
            const std::string n = std::string(jobs) + "-" + std::to_string(input);
            // Every other input sets a cookie; the others go straight to /end.
            const std::string path = input % 2 == 0 ? "/set?input=" + n : "/end?input=" + n;
            arguments.push_back(url(path));
            expected += url("/end?input=" + n) + "\n";
        }
        const CliRun run = run_cli(arguments);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<Request> requests = server.requests();
        EXPECT_EQ(requests.size(), 12U);
        int carried = 0;
        for (const Request& request : requests) {
            SCOPED_TRACE(request.target);
            const auto cookie = request.header("Cookie");
            if (request.path == "/end" && cookie) {
                EXPECT_EQ(*cookie, "from=" + query_value(request, "input"));
                ++carried;
            } else {
                EXPECT_EQ(cookie, std::nullopt);
            }
        }
        EXPECT_EQ(carried, 4);
    }
}

// The jar lives in memory: nothing appears in the home directory or the working one.
TEST_F(CookiesProcessTest, NothingIsWrittenToDisk) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() /
        ("brevora-cookies-home-" +
         std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(home);
    const CliRun run = run_cli({"resolve", "-L", url("/check"), url("/set?input=x")}, {},
                               {{"HOME", home.string()}, {"XDG_DATA_HOME", ""}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(home));
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace brevora::test
