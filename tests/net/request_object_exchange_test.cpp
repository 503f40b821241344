/*
 * Drives request_object_fetch against local test servers and checks what actually crosses the
 * wire: the request line and header order, the Referer that a cross-host redirect receives, form
 * bodies, cookie merging, proxy credentials across a redirect and a CONNECT tunnel, switching
 * redirects off, and the empty results every failed exchange leaves. Each test routes paths on a
 * TestServer, fetches, then reads back what that server recorded through last_request or requests.
 * The fixture's TearDown checks that the COM apartment depth is back at zero, so each fetch must
 * balance its own initialisation.
 */
#include <gtest/gtest.h>

#include "net/request_object_fetch.h"
#include "platform/automation/com_apartment.h"
#include "tests/support/test_server.h"

namespace brevora {
namespace {

using test::TestServer;

// Copies the recorded headers and drops the first after checking it is Host, so tests can compare
// the remaining lines in exact order without knowing the server's port.
std::vector<std::pair<std::string, std::string>> headers_after_host(const test::Request& r) {
    auto headers = r.headers;
    EXPECT_FALSE(headers.empty());
    EXPECT_EQ(headers.front().first, "Host");
    headers.erase(headers.begin());
    return headers;
}

class RequestObjectExchangeTest : public testing::Test {
protected:
    // Every fetch must leave the apartment depth where it found it; a fetch that initialises COM
    // and never uninitialises it fails here rather than in the test body.
    void TearDown() override { EXPECT_EQ(co_initialize_depth(), 0); }
    TestServer server;
};

TEST_F(RequestObjectExchangeTest, SendsTheDefaultLinesInOrder) {
    server.route("/p", TestServer::reply("200 OK", "X-Answer: 1\r\n", "body"));
    const std::string url = server.url("/p?a=1");
    HeaderText response_headers;
    int status = 0;
    // Only the outputs whose pointers are passed get filled; every other option keeps its default.
    const Bytes body =
        request_object_fetch(url, {.response_headers = &response_headers, .status = &status});
    EXPECT_EQ(text_from_bytes(body), "body");
    EXPECT_EQ(status, 200);
    EXPECT_NE(response_headers.find("X-Answer: 1\r\n"), std::string::npos);
    // The handed-back headers hold only header lines, not the status line, so callers read the
    // code from status.
    EXPECT_FALSE(response_headers.starts_with("HTTP/"));

    const auto request = server.last_request();
    ASSERT_TRUE(request);
    // The query string travels unchanged in the request line.
    EXPECT_TRUE(request->raw.starts_with("GET /p?a=1 HTTP/1.1\r\n"));
    using Lines = std::vector<std::pair<std::string, std::string>>;
    // After Host the defaults go out in this fixed order, with Referer set to the full requested
    // address, query included.
    EXPECT_EQ(headers_after_host(*request),
              (Lines{{"Accept", "*/*"},
                     {"Referer", url},
                     {"Accept-Language", "zh-cn"},
                     {"User-Agent", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"}}));
}

// The keyed service's request holds the account key in its query, and the default Referer
// is that whole address: a redirect to another host must not hand the key on.
TEST_F(RequestObjectExchangeTest, ARedirectElsewhereGetsOnlyTheReferersOrigin) {
    TestServer third;
    third.route("/landing", TestServer::reply("200 OK", "", "landed"));
    server.route("/api.htm",
                 TestServer::reply("302 Found", "Location: " + third.url("/landing") + "\r\n"));
    const std::string keyed = server.url("/api.htm?format=json&key=SECRET&url=x");
    EXPECT_EQ(text_from_bytes(request_object_fetch(keyed)), "landed");
    EXPECT_EQ(server.last_request()->header("Referer"), keyed);
    const auto landing = third.last_request();
    ASSERT_TRUE(landing);
    // The hop to the other host carries only the first server's scheme, host and port plus a
    // slash, so nothing from the first query, the key included, reaches it.
    EXPECT_EQ(landing->header("Referer"), server.origin() + "/");
    // Searches the whole raw request, so the key may not leak through any header or the target.
    EXPECT_EQ(landing->raw.find("SECRET"), std::string::npos);
}

TEST_F(RequestObjectExchangeTest, PostCarriesAFormTypeAndTheBody) {
    server.route("/post", TestServer::reply("200 OK"));
    // Method 1 is sent as POST, and the form content type is added because the caller gave none.
    request_object_fetch(server.url("/post"), {.method = 1, .body_text = "a=1"});
    const auto request = server.last_request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->body, "a=1");
    EXPECT_EQ(request->header("Content-Type"), "application/x-www-form-urlencoded");

    // Method 3 is PUT, and the form content type is added only for POST.
    request_object_fetch(server.url("/post"), {.method = 3, .body_text = "b"});
    EXPECT_EQ(server.last_request()->method, "PUT");
    EXPECT_FALSE(server.last_request()->header("Content-Type"));
}

TEST_F(RequestObjectExchangeTest, SendsTheJarAndMergesWhatComesBack) {
    server.route("/c", TestServer::reply("200 OK", "Set-Cookie: b=3; path=/\r\n"));
    CookieText jar = "a=1; b=2";
    CookieText received;
    request_object_fetch(server.url("/c"), {.cookies = &jar, .received_cookies = &received});
    EXPECT_EQ(server.last_request()->header("Cookie"), "a=1; b=2");
    // The server's b=3 goes first and replaces the jar's b=2, its path attribute dropped; the
    // surviving old cookie follows.
    EXPECT_EQ(jar, "b=3; a=1");
    // received_cookies gets the merged jar here, not just the new cookie.
    EXPECT_EQ(received, jar);
}

TEST_F(RequestObjectExchangeTest, ProxyGetsBasicCredentials) {
    TestServer proxy;
    proxy.route("*", TestServer::reply("200 OK", "", "via proxy"));
    // The proxy is given as host:port with no scheme.
    const std::string proxy_address = "127.0.0.1:" + std::to_string(proxy.port());
    const Bytes body =
        request_object_fetch("http://example.invalid/x",
                             {.proxy = proxy_address, .proxy_user = "u", .proxy_password = "p"});
    EXPECT_EQ(text_from_bytes(body), "via proxy");
    const auto request = proxy.last_request();
    ASSERT_TRUE(request);
    // Through a plain proxy the request target is the absolute address; this proxy answers without
    // resolving the host.
    EXPECT_EQ(request->target, "http://example.invalid/x");
    // The Basic value is built from the proxy_user and proxy_password passed in the options.
    EXPECT_EQ(request->header("Proxy-Authorization"), "Basic dTpw");
}

// The proxy answers the http address with a redirect to an https server, which it then
// reaches through a CONNECT tunnel: the credentials belong on both requests the proxy reads
// and never inside the tunnel.
TEST_F(RequestObjectExchangeTest, ProxyCredentialsReachTheProxyOnEveryHopAndNeverTheServer) {
    // The target serves https using the shared test authority's server identity, so it is reached
    // only through the CONNECT tunnel.
    TestServer target(test::TestCa::shared().server());
    target.route("/final", TestServer::reply("200 OK", "", "secure"));
    TestServer proxy;
    // A plain request for the start address gets the redirect; the follow-up CONNECT is spliced
    // through to the target's port.
    proxy.route("*", [&target](const test::Request& request, test::Connection& c) {
        if (request.method == "CONNECT") {
            c.tunnel(target.port());
        } else {
            c.respond("302 Found", "Location: " + target.url("/final") + "\r\n");
        }
    });
    const Bytes body = request_object_fetch("http://example.invalid/start",
                                            {.proxy = "127.0.0.1:" + std::to_string(proxy.port()),
                                             .proxy_user = "u",
                                             .proxy_password = "p"});
    EXPECT_EQ(text_from_bytes(body), "secure");

    const auto via_proxy = proxy.requests();
    // Exactly two requests reach the proxy: the original GET and the CONNECT for the https hop.
    ASSERT_EQ(via_proxy.size(), 2u);
    EXPECT_EQ(via_proxy[0].target, "http://example.invalid/start");
    EXPECT_EQ(via_proxy[0].header("Proxy-Authorization"), "Basic dTpw");
    EXPECT_EQ(via_proxy[1].method, "CONNECT");
    EXPECT_EQ(via_proxy[1].header("Proxy-Authorization"), "Basic dTpw");
    const auto at_target = target.requests();
    ASSERT_EQ(at_target.size(), 1u);
    EXPECT_EQ(at_target[0].target, "/final");
    // Inside the tunnel the target sees only the origin-form path and no proxy credentials.
    EXPECT_EQ(at_target[0].header("Proxy-Authorization"), std::nullopt);
}

TEST_F(RequestObjectExchangeTest, RedirectsAreFollowedUnlessSwitchedOff) {
    server.route("/short", TestServer::reply("302 Found", "Location: /long\r\n", "moved"));
    server.route("/long", TestServer::reply("200 OK", "", "final"));
    HeaderText headers;
    int status = 0;
    Bytes body = request_object_fetch(server.url("/short"),
                                      {.response_headers = &headers, .status = &status});
    EXPECT_EQ(text_from_bytes(body), "final");
    EXPECT_EQ(status, 200);

    // With no_redirect the 302 itself comes back: its own body, status and Location line.
    body = request_object_fetch(
        server.url("/short"),
        {.response_headers = &headers, .status = &status, .no_redirect = true});
    EXPECT_EQ(text_from_bytes(body), "moved");
    EXPECT_EQ(status, 302);
    EXPECT_NE(headers.find("Location: /long\r\n"), std::string::npos);
}

TEST_F(RequestObjectExchangeTest, FailedExchangesGiveEmptyResults) {
    // The stall route never answers, so only the one-second timeout below ends that exchange.
    server.route("/stall", [](const test::Request&, test::Connection& c) { c.stall(); });
    // Redirects to itself, so following never ends on its own and the fetch has to give up.
    server.route("/loop", TestServer::reply("302 Found", "Location: /loop\r\n"));
    // Announces 65 MiB of body, past what the fetch accepts.
    server.route("/huge", TestServer::announce_body(std::size_t{65} * 1024 * 1024));
    // The temporary server is destroyed at the end of this statement, so its port no longer
    // listens and the connection is refused.
    const std::string refused = TestServer().url("/");
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        {"refused port", refused},
        {"no answer", server.url("/stall")},
        {"redirect loop", server.url("/loop")},
        {"body past the cap", server.url("/huge")},
        {"local file", "file:///etc/passwd"},
        {"no scheme", "127.0.0.1/"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Outputs start non-empty so the checks prove a failure resets them rather than leaving
        // them untouched.
        HeaderText headers = "before";
        int status = -1;
        // timeout_seconds of 1 keeps the stalled case short.
        const Bytes body = request_object_fetch(
            c.url, {.response_headers = &headers, .status = &status, .timeout_seconds = 1});
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(headers, "");
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
}  // namespace brevora
