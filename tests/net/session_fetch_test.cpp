/*
 * Drives session_fetch end to end against a local TestServer, checking what it returns and what it
 * writes into each output pointer of SessionOptions. Each test routes paths on the fixture's
 * server, calls session_fetch, then inspects either the caller's variables or the requests the
 * server recorded. Before any test, the suite adds the shared test CA to WinHTTP's trusted
 * authorities, so TLS servers issued by that CA can be reached. Every test must leave the COM
 * initialisation depth at zero. The failure cases also count pump events, to see how far each
 * exchange got.
 */
#include "net/session_fetch.h"

#include <gtest/gtest.h>

#include "net/event_pump.h"
#include "platform/automation/com_apartment.h"
#include "platform/http/winhttp.h"
#include "tests/support/gbk.h"
#include "tests/support/test_server.h"

namespace brevora {
namespace {

using test::gbk;
using test::TestServer;

// The expected status texts are written in UTF-8 here and passed through gbk(), because
// session_fetch's status text is compared in that form.
std::string error_text(std::string_view utf8) {
    return gbk(utf8);
}

// A port nothing listens on: a server's port after it has gone.
std::uint16_t refused_port() {
    // The TestServer temporary is destroyed at the end of this statement, so the port it returns
    // has already been released by the time the caller connects to it.
    return TestServer().port();
}

class SessionFetchTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs once for the whole suite, before any TLS server starts, so a certificate from the
        // shared test CA with no flaw validates.
        winhttp::add_trusted_certificate_authority(test::TestCa::shared().ca_file());
    }
    // Checks that the COM initialisation depth is back to zero when the test ends, whichever path
    // session_fetch took.
    void TearDown() override { EXPECT_EQ(co_initialize_depth(), 0); }

    // A fresh server for each test, so requests() and last_request() see only that test's traffic.
    TestServer server;
};

TEST_F(SessionFetchTest, ReturnsTheDecodedPageAndEveryOutput) {
    const std::string page = "<html><head><meta charset=\"utf-8\"></head>中文</html>";
    server.route("/p", TestServer::reply("200 OK", "Content-Type: text/html\r\n", page));
    // These start with values that must change or stay: status must be overwritten, and location
    // must keep "kept" because a 200 answer carries no Location line.
    Text status = "caller's", headers, location = "kept";
    Bytes body;
    const Text result = session_fetch(server.url("/p?q=1"), {.response_headers = &headers,
                                                             .location = &location,
                                                             .status_text = &status,
                                                             .response_body = &body});
    // The page declares utf-8, so the returned Text is the page passed through gbk(), while
    // response_body keeps the bytes exactly as they were sent.
    EXPECT_EQ(result, gbk(page));
    EXPECT_EQ(status, "200 OK");
    // The header text begins with the full status line, and every line ends in CRLF.
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;
    EXPECT_NE(headers.find("Content-Type: text/html\r\n"), std::string::npos);
    EXPECT_EQ(location, "kept");
    EXPECT_EQ(body, bytes_from_text(page));
}

TEST_F(SessionFetchTest, PagesWithoutADeclarationComeBackAsTheirOwnBytes) {
    const std::string page = gbk("<p>短网址</p>");
    server.route("/gbk", TestServer::reply("200 OK", "", page));
    // There is no charset declaration and no Content-Type, so the returned Text is the sent bytes
    // unchanged.
    EXPECT_EQ(session_fetch(server.url("/gbk")), page);
}

TEST_F(SessionFetchTest, SendsTheDefaultLinesAfterTheCallersOwn) {
    server.route("*", TestServer::reply("200 OK"));
    session_fetch(server.url("/a?b=c"), {.headers = "X-Mine: 1"});
    const auto request = server.last_request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->target, "/a?b=c");
    std::vector<std::string> names;
    for (const auto& [name, value] : request->headers) {
        names.push_back(name);
    }
    // Host comes first, then the caller's own line, then the defaults in a fixed order. There is
    // no Cookie line because no jar was given, and no Content-Type because the method is GET.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Host", "X-Mine", "User-Agent", "Accept", "Accept-Encoding",
                                        "Accept-Language", "Cache-Control"}));
    EXPECT_EQ(request->header("Accept-Encoding"), "gbk, GB2312");
}

TEST_F(SessionFetchTest, RequestsTheRootWhenTheUrlHasNoPath) {
    server.route("*", TestServer::reply("200 OK"));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    session_fetch(base);
    // Neither URL has a path. The second has a query straight after the port, yet its target is
    // also "/", without the query.
    session_fetch(base + "?x=1");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/");
    EXPECT_EQ(requests[1].target, "/");
}

TEST_F(SessionFetchTest, PostsTheBodyAsAForm) {
    server.route("/post", TestServer::reply("200 OK"));
    // Method 1 selects POST. body_text is sent as it is, and the form Content-Type is added among
    // the default lines.
    session_fetch(server.url("/post"), {.method = 1, .body_text = "a=1&b=2"});
    const auto request = server.last_request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->body, "a=1&b=2");
    EXPECT_EQ(request->header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(SessionFetchTest, ReadsCookiesAndLocationOfARedirectItDoesNotFollow) {
    server.route("/r", TestServer::reply("302 Found",
                                         "Set-Cookie: a=1; path=/\r\nset-cookie: c=3\r\n"
                                         "Set-Cookie: b=2\r\nlocation: /x\r\n"));
    // received starts as "caller's" to show it is replaced, not appended to.
    Text status, location, received = "caller's";
    CookieText jar = "a=0; z=9";
    session_fetch(server.url("/r"), {.cookies = &jar,
                                     .received_cookies = &received,
                                     .no_redirect = true,
                                     .location = &location,
                                     .status_text = &status});
    EXPECT_EQ(status, "302 Found");
    // The lower-case location line is still read as the Location.
    EXPECT_EQ(location, "/x");
    // The jar starts as a=0; z=9. After the Set-Cookie lines, with attributes such as path
    // dropped, a becomes 1, b=2 is added and z=9 is kept.
    EXPECT_EQ(received, "a=1; b=2; z=9");
    EXPECT_EQ(jar, received);
    // The request carries the jar as it was before the answer arrived.
    EXPECT_EQ(server.last_request()->header("Cookie"), "a=0; z=9");
    // no_redirect stops the 302 from being followed, so only one request reaches the server.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(SessionFetchTest, FollowsRedirectsByDefault) {
    server.route("/from", TestServer::reply("302 Found", "Location: /to\r\n"));
    server.route("/to", TestServer::reply("200 OK", "", "arrived"));
    Text status;
    // Without no_redirect, the 302 is followed to /to, and both the result and the status describe
    // that final answer.
    EXPECT_EQ(session_fetch(server.url("/from"), {.status_text = &status}), "arrived");
    EXPECT_EQ(status, "200 OK");
}

TEST_F(SessionFetchTest, KeepsThePartOfABodyThatArrivedBeforeTheCut) {
    server.route("/cut", [](const test::Request&, test::Connection& connection) {
        // The head promises 100 bytes, but the connection closes after ten, so reading the body
        // fails partway.
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
        connection.close();
    });
    Text status;
    Bytes body;
    const Text result =
        session_fetch(server.url("/cut"), {.status_text = &status, .response_body = &body});
    // The ten bytes read before the failure are returned, not discarded.
    EXPECT_EQ(result, "first part");
    EXPECT_EQ(status, "200 OK");  // the status of the head replaces the read failure
    EXPECT_EQ(body, bytes_from_text("first part"));
}

TEST_F(SessionFetchTest, StopsReadingAtTheBodyCap) {
    // One byte more than 64 MiB, so the body must stop exactly at the cap.
    server.route("/huge", TestServer::stream_body(std::size_t{64} * 1024 * 1024 + 1));
    Bytes body;
    const Text result = session_fetch(server.url("/huge"), {.response_body = &body});
    EXPECT_EQ(body.size(), std::size_t{64} * 1024 * 1024);
    // The returned text is as long as the capped body.
    EXPECT_EQ(result.size(), body.size());
}

TEST_F(SessionFetchTest, VerifiesTheServersCertificate) {
    struct Case {
        const char* name;
        test::CertificateFlaw flaw;
        bool succeeds;
    };
    const Case cases[] = {
        {"trusted test CA", test::CertificateFlaw::none, true},
        {"unknown CA", test::CertificateFlaw::unknown_ca, false},
        {"self-signed", test::CertificateFlaw::self_signed, false},
        {"expired", test::CertificateFlaw::expired, false},
        {"wrong host", test::CertificateFlaw::wrong_host, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new TLS server for each case, whose certificate carries the given flaw.
        TestServer tls(test::TestCa::shared().server(c.flaw));
        tls.route("/", TestServer::reply("200 OK", "", "secret"));
        Text status;
        const Text result = session_fetch(tls.url("/"), {.status_text = &status});
        EXPECT_EQ(result, c.succeeds ? "secret" : "");
        // Every rejected certificate shows up as the 711 send failure, with the empty result.
        EXPECT_EQ(status, c.succeeds ? "200 OK" : error_text("711 发送请求失败!"));
    }
}

// Each failing step leaves its text and processes one event for each call that succeeded
// before it; a complete exchange processes nine, one per header line, and one after the
// charset sniff.
TEST_F(SessionFetchTest, ReportsEachFailureWithItsTextAndUnwinds) {
    // Accepts the request and closes without writing anything, so no answer ever arrives.
    server.route("/silent", [](const test::Request&, test::Connection& c) { c.close(); });
    const std::string refused = "http://127.0.0.1:" + std::to_string(refused_port()) + "/";
    struct Case {
        const char* name;
        std::string url;
        SessionOptions options;
        std::string status;
        long events;
    };
    // The events column grows with how far each exchange got: 1 when the URL is refused before any
    // connection, 6 when a header line is rejected, 7 when sending fails, and 8 when no answer
    // comes.
    const Case cases[] = {
        {.name = "not an address",
         .url = "no address",
         .options = {},
         .status = "701 解析URL地址失败!",
         .events = 1},
        {.name = "empty address",
         .url = "",
         .options = {},
         .status = "701 解析URL地址失败!",
         .events = 1},
        {.name = "other scheme",
         .url = "ftp://127.0.0.1/",
         .options = {},
         .status = "701 解析URL地址失败!",
         .events = 1},
        {.name = "refused port",
         .url = refused,
         .options = {},
         .status = "711 发送请求失败!",
         .events = 7},
        {.name = "unreachable proxy",
         .url = server.url("/"),
         .options = {.proxy = "127.0.0.1:1"},
         .status = "711 发送请求失败!",
         .events = 7},
        {.name = "bad header line",
         .url = server.url("/"),
         .options = {.headers = "no colon", .normalise_header_names = false},
         .status = "710 设置协议头失败!",
         .events = 6},
        {.name = "closed without an answer",
         .url = server.url("/silent"),
         .options = {},
         .status = "712 服务器未响应!",
         .events = 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Text status;
        Text headers = "caller's";
        // Copied so the output pointers can be set without changing the const table.
        SessionOptions options = c.options;
        options.status_text = &status;
        options.response_headers = &headers;
        // The event counter is shared across the process, so only its change across this one call
        // is compared.
        const long before = pump_pending_events_count();
        EXPECT_EQ(session_fetch(c.url, options), "");
        EXPECT_EQ(status, error_text(c.status));
        // A failed exchange leaves response_headers exactly as the caller set it.
        EXPECT_EQ(headers, "caller's");
        EXPECT_EQ(pump_pending_events_count() - before, c.events);
    }
}

TEST_F(SessionFetchTest, ProcessesEventsAfterACompleteExchange) {
    server.route("/ok", TestServer::reply("200 OK", "A: 1\r\n", "<p>plain</p>"));
    Text headers;
    const long before = pump_pending_events_count();
    session_fetch(server.url("/ok"), {.response_headers = &headers});
    // Content-Length comes from the server's reply. The text ends after the last line's CRLF, with
    // no blank line after it.
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nA: 1\r\nContent-Length: 12\r\n");
    EXPECT_EQ(pump_pending_events_count() - before, 13);  // nine calls, three lines, one sniff
}

}  // namespace
}  // namespace brevora
