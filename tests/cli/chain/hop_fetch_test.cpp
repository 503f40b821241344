#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/chain/hop_fetch.h"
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
    settings.timeout = std::chrono::milliseconds(5000);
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

// Every request is told to the run's list as it went: the lines sent (those the server
// received, Host aside, which libcurl adds), the head and the body as read.
TEST(HopFetchTest, EveryExchangeIsToldWithWhatWasSentAndReceived) {
    TestServer server;
    server.route("/page", TestServer::reply("200 OK", "Content-Type: text/html\r\nX-A: 1\r\n",
                                            "<p>body</p>"));
    std::vector<Exchange> exchanges;
    NetworkSettings settings;
    settings.exchanges = &exchanges;
    settings.headers = {{"X-Own", "mine"}};
    const HopAnswer answer = fetch_hop(server.url("/page"), settings);
    fetch_hop(server.url("/nothing-here"), settings, true);
    ASSERT_EQ(exchanges.size(), 2U);
    const Exchange& page = exchanges[0];
    EXPECT_EQ(page.method, "GET");
    EXPECT_EQ(page.url, server.url("/page"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<p>body</p>");
    EXPECT_EQ(page.body, answer.body);
    EXPECT_TRUE(page.response_headers.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(page.response_headers.find("X-A: 1\r\n"), std::string::npos);
    EXPECT_EQ(page.failure, TransferFailure::none);
    EXPECT_GT(page.started_ms, 1'700'000'000'000);
    std::string received;
    const std::vector<Request> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& [name, value] : requests[0].headers) {
        if (name != "Host") {
            received += name + ": " + value + "\r\n";
        }
    }
    EXPECT_EQ(page.request_headers, received);
    EXPECT_EQ(exchanges[1].method, "HEAD");
    EXPECT_EQ(exchanges[1].status, 404);

    // A request that brought no answer is one too.
    settings.timeout = std::chrono::milliseconds(1000);
    fetch_hop("http://127.0.0.1:1/", settings);
    ASSERT_EQ(exchanges.size(), 3U);
    EXPECT_EQ(exchanges[2].status, 0);
    EXPECT_EQ(exchanges[2].failure, TransferFailure::connect);
    EXPECT_EQ(exchanges[2].response_headers, "");
}

// With a replay source nothing is requested: its answer stands, read as a fresh one, and a
// request it has none for fails as not in the store.
TEST(HopFetchTest, AReplaySourceAnswersInsteadOfTheNetwork) {
    class Kept final : public ExchangeSource {
    public:
        std::optional<HopAnswer> answer(const std::string& method,
                                        const std::string& url) override {
            asked.push_back(method + " " + url);
            if (url != "http://kept.test/") {
                return std::nullopt;
            }
            return answer_of({.method = method,
                              .url = url,
                              .status = 302,
                              .response_headers = "HTTP/1.1 302 Found\r\nLocation:  /next \r\n"
                                                  "Refresh: 0\r\nRetry-After: 5\r\n",
                              .body = "b"});
        }
        std::vector<std::string> asked;
    } kept;
    TestServer server;
    std::vector<Exchange> exchanges;
    NetworkSettings settings;
    settings.replay = &kept;
    settings.exchanges = &exchanges;
    const HopAnswer answer = fetch_hop("http://kept.test/", settings, true);
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.method, "HEAD");
    EXPECT_EQ(answer.location, "/next");
    EXPECT_EQ(answer.refresh, "0");
    EXPECT_EQ(answer.retry_after, "5");
    EXPECT_EQ(answer.body, "b");
    const HopAnswer missing = fetch_hop(server.url("/"), settings);
    EXPECT_EQ(missing.failure, TransferFailure::not_in_store);
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(kept.asked,
              (std::vector<std::string>{"HEAD http://kept.test/", "GET " + server.url("/")}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(exchanges.empty());
}

}  // namespace
}  // namespace brevora::cli
