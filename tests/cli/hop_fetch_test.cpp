#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cli/hop_fetch.h"
#include "tests/support/test_server.h"

namespace brevora::cli {
namespace {

using test::Connection;
using test::Request;
using test::TestServer;

// A header line every 200 ms for 12 s keeps every silence limit content; the bound on the
// hop's whole exchange ends it after one second.
TEST(HopFetchTest, TotalTimeoutBoundsTheWholeExchange) {
    TestServer server;
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int line = 0; line < 60; ++line) {
        head += "X-Drip: " + std::to_string(line + 10) + "\r\n";  // 12 bytes a line
    }
    head += "Content-Length: 0\r\n\r\n";
    server.route("/drip", [head](const Request&, Connection& c) {
        c.drip(head, std::chrono::milliseconds(200), 12);
    });
    NetworkSettings settings;
    settings.timeout_seconds = 5;
    settings.total_timeout_ms = 1000;
    const auto start = std::chrono::steady_clock::now();
    const HopAnswer answer = fetch_hop(server.url("/drip"), settings);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_EQ(answer.failure, TransferFailure::timeout);
    EXPECT_EQ(answer.status, 0);
}

// The jar's state after each exchange is the answer's: the same cookie set again leaves
// it as it was, and without a jar it stays empty though the server set one.
TEST(HopFetchTest, TheAnswerCarriesTheJarsCookiesAfterTheExchange) {
    TestServer server;
    server.route("/set", TestServer::reply("302 Found", "Set-Cookie: s=1\r\nLocation: /set\r\n"));
    server.route("/other", TestServer::reply("200 OK", "Set-Cookie: t=2\r\n"));
    curl::CookieJar jar;
    NetworkSettings settings;
    settings.cookies = &jar;
    const HopAnswer first = fetch_hop(server.url("/set"), settings);
    EXPECT_FALSE(server.last_request()->header("Cookie"));
    EXPECT_FALSE(first.cookies.empty());
    EXPECT_EQ(first.cookies, jar.state());
    const HopAnswer again = fetch_hop(server.url("/set"), settings);
    EXPECT_EQ(server.last_request()->header("Cookie"), "s=1");
    EXPECT_EQ(again.cookies, first.cookies);
    const HopAnswer other = fetch_hop(server.url("/other"), settings);
    EXPECT_NE(other.cookies, first.cookies);

    EXPECT_EQ(fetch_hop(server.url("/other"), NetworkSettings{}).cookies, "");
}

}  // namespace
}  // namespace brevora::cli
