/*
 * Drives the HTTP client wrapper end to end against local test servers. It checks URL splitting,
 * the exact bytes each request puts on the wire, proxies, credentials, certificate checks and the
 * step at which each failure shows. Most tests go through fetch, which runs open, configure, send,
 * receive, read and header query in that fixed order and records in an Outcome the first step that
 * failed. A suite-wide setup trusts the shared test authority once, so TLS servers issued by it
 * pass verification while flawed certificates or other authorities do not.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/http/http_limits.h"
#include "platform/http/winhttp.h"
#include "tests/support/test_server.h"

namespace brevora::winhttp {
namespace {

using test::CertificateFlaw;
using Peer = test::Connection;  // the server's side of a connection
using test::TestCa;
using test::TestServer;

// Widens each byte to one UTF-16 unit, so it is only right for ASCII input such as the URLs and
// proxy lists built in these tests.
std::u16string wide(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Takes the port of a test server that exists only until the end of this expression; the tests use
// the result as an address where connecting fails, e.g. fetch through it expects sent to stay
// false.
std::string closed_address() {
    return "127.0.0.1:" + std::to_string(TestServer().port());
}

// Options for one fetch; the defaults give a plain GET with no proxy, no credentials and 5000 ms
// for all four timeouts.
struct Settings {
    std::u16string verb = u"GET";
    std::u16string headers;
    std::string body;
    // When true, fetch also turns redirect following off, so a 3xx reply comes back as it is.
    bool no_redirect = false;
    AccessType access = AccessType::no_proxy;
    std::u16string proxy;
    // An empty user or proxy_user means fetch sets no credentials for that target, so a password
    // given alone is ignored.
    std::u16string user, password, proxy_user, proxy_password;
    int timeout_ms = 5000;
};

// What one exchange gave, step by step, read the way the session client reads it.
struct Outcome {
    bool sent = false;
    bool received = false;
    // Set only when the response arrived but a read_data call failed; body then keeps the bytes
    // read before it, e.g. "part" from a reply cut after 4 of 100 bytes.
    bool read_failed = false;
    std::string body;
    // Raw response head as UTF-16 text without its terminating NUL, filled only when received is
    // true.
    std::u16string head;
};

// A URL that does not split records a test failure and returns an Outcome with every flag false;
// otherwise each later step runs only when the one before it succeeded.
Outcome fetch(const std::string& url, const Settings& settings = {}) {
    Outcome outcome;
    UrlComponents parts;
    if (!crack_url(wide(url), parts)) {
        ADD_FAILURE() << "crack_url " << url;
        return outcome;
    }
    const Session session = open_session(settings.access, settings.proxy);
    const Connection connection = connect(session, parts.host, parts.port);
    // Path and query are joined back into one request object, and the https scheme selects a
    // secure request.
    const Request request = open_request(connection, settings.verb, parts.path + parts.extra_info,
                                         parts.scheme == Scheme::https);
    const int t = settings.timeout_ms;
    // All four timeouts get the same value, so a row's 500 ms bounds each wait in the
    // silent-server cases.
    EXPECT_TRUE(request && set_timeouts(request, t, t, t, t));
    if (!settings.user.empty()) {
        EXPECT_TRUE(set_credentials(request, AuthTarget::server, settings.user, settings.password));
    }
    if (!settings.proxy_user.empty()) {
        EXPECT_TRUE(set_credentials(request, AuthTarget::proxy, settings.proxy_user,
                                    settings.proxy_password));
    }
    // Cookies are turned off for every fetch, while redirects stay on unless the settings ask
    // otherwise.
    EXPECT_TRUE(set_option(request, Option::disable_feature, kDisableCookies));
    if (settings.no_redirect) {
        EXPECT_TRUE(set_option(request, Option::disable_feature, kDisableRedirects));
    }
    EXPECT_TRUE(add_request_headers(request, settings.headers));
    // received is chained on sent, so it can only be true when sending succeeded, which lets a row
    // name the first failing step.
    outcome.sent = send_request(request, Bytes(settings.body.begin(), settings.body.end()));
    outcome.received = outcome.sent && receive_response(request);
    if (!outcome.received) {
        return outcome;
    }
    std::size_t available = 0;
    // A zero count ends the body; a failed availability query also stops the loop but leaves
    // read_failed false, so only a failed read_data sets it.
    while (query_data_available(request, available) && available > 0) {
        std::vector<std::uint8_t> buffer(available);
        std::size_t got = 0;
        if (!read_data(request, buffer.data(), available, got)) {
            outcome.read_failed = true;
            break;
        }
        // Appends only the got bytes actually read, which may be fewer than the buffer holds.
        outcome.body.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
    std::size_t size = 0;
    // With no buffer the query returns false and reports the byte count with the terminator; the
    // second call sets size to the bytes written without it, so the resize drops the NUL.
    EXPECT_FALSE(query_raw_headers(request, nullptr, size));
    std::u16string head(size / 2, u'\0');
    EXPECT_TRUE(query_raw_headers(request, head.data(), size));
    head.resize(size / 2);
    outcome.head = head;
    return outcome;
}

class WinHttpTest : public testing::Test {
protected:
    // Runs once for the whole suite, so every TLS server built from the shared authority verifies
    // in every test.
    static void SetUpTestSuite() { add_trusted_certificate_authority(TestCa::shared().ca_file()); }
    // The Host line as the client writes it, with the numeric address and the server's port.
    std::string host_line() const {
        return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    }
    TestServer server;
};

// Rows pin how a URL splits: default ports 80 and 443, the fragment dropped, the query kept in
// extra_info, the scheme matched without case while host case and dot segments stay, IPv6 brackets
// kept and user info removed from the host.
TEST(CrackUrlTest, SplitsHttpAndHttpsAddresses) {
    struct Row {
        std::u16string url;
        Scheme scheme;
        std::u16string host;
        std::uint16_t port;
        std::u16string path;
        std::u16string extra;
    } rows[] = {
        {.url = u"http://h",
         .scheme = Scheme::http,
         .host = u"h",
         .port = 80,
         .path = u"",
         .extra = u""},
        {.url = u"http://h?q=1",
         .scheme = Scheme::http,
         .host = u"h",
         .port = 80,
         .path = u"",
         .extra = u"?q=1"},
        {.url = u"http://h/",
         .scheme = Scheme::http,
         .host = u"h",
         .port = 80,
         .path = u"/",
         .extra = u""},
        {.url = u"https://h",
         .scheme = Scheme::https,
         .host = u"h",
         .port = 443,
         .path = u"",
         .extra = u""},
        {.url = u"https://h.example:8443/a/b?x=1&y=%20#frag",
         .scheme = Scheme::https,
         .host = u"h.example",
         .port = 8443,
         .path = u"/a/b",
         .extra = u"?x=1&y=%20"},
        {.url = u"HTTP://Host/",
         .scheme = Scheme::http,
         .host = u"Host",
         .port = 80,
         .path = u"/",
         .extra = u""},
        {.url = u"http://h/a/../b",
         .scheme = Scheme::http,
         .host = u"h",
         .port = 80,
         .path = u"/a/../b",
         .extra = u""},
        {.url = u"http://h/中文?q=中",
         .scheme = Scheme::http,
         .host = u"h",
         .port = 80,
         .path = u"/中文",
         .extra = u"?q=中"},
        {.url = u"http://[::1]:81/x",
         .scheme = Scheme::http,
         .host = u"[::1]",
         .port = 81,
         .path = u"/x",
         .extra = u""},
        {.url = u"http://user:pw@h:8080/x",
         .scheme = Scheme::http,
         .host = u"h",
         .port = 8080,
         .path = u"/x",
         .extra = u""},
    };
    for (const Row& row : rows) {
        // The trace label narrows each UTF-16 unit to a char, so non-ASCII rows print garbled
        // there; it only labels failures.
        SCOPED_TRACE(std::string(row.url.begin(), row.url.end()));
        UrlComponents parts;
        ASSERT_TRUE(crack_url(row.url, parts));
        EXPECT_EQ(parts.scheme, row.scheme);
        EXPECT_EQ(parts.host, row.host);
        EXPECT_EQ(parts.port, row.port);
        EXPECT_EQ(parts.path, row.path);
        EXPECT_EQ(parts.extra_info, row.extra);
    }
    // Refused inputs: no scheme, any scheme but http or https, an empty host, port 0, a port above
    // 65535, a non-numeric port and a backslash after the host.
    const std::u16string refused[] = {
        u"",
        u"h/x",
        u"//h/x",
        u"ftp://h/",
        u"file:///etc/passwd",
        u"mailto:a@b",
        u"http://",
        u"http://h:0/",
        u"http://h:65536/",
        u"http://h:x/",
        u"http://h\\x",
        u"javascript:1",
    };
    for (const std::u16string& url : refused) {
        SCOPED_TRACE(std::string(url.begin(), url.end()));
        UrlComponents parts;
        EXPECT_FALSE(crack_url(url, parts));
    }
}

// Headers keep their given case; the empty line inside the block is dropped, the run of spaces
// before a value collapses to one, non-ASCII text goes out as UTF-8 and every line ends in CRLF.
TEST_F(WinHttpTest, SendsTheRequestAsGiven) {
    server.route("/get", TestServer::reply("200 OK", "", "got"));
    Settings settings;
    settings.headers = u"User-Agent: U\r\naccept: */*\r\n\r\nX-Empty:\r\nX-Text:  \u4E2D";
    const Outcome got = fetch(server.url("/get?a=1"), settings);
    EXPECT_EQ(got.body, "got");
    // The client adds only the Host line here, placed right after the request line.
    EXPECT_EQ(server.last_request()->raw,
              "GET /get?a=1 HTTP/1.1\r\n" + host_line() +
                  "User-Agent: U\r\naccept: */*\r\nX-Empty:\r\nX-Text: \xE4\xB8\xAD\r\n\r\n");

    settings.verb = u"POST";
    settings.headers = u"Content-Type: application/x-www-form-urlencoded";
    // Body bytes go out unchanged and Content-Length counts them: six ASCII characters plus two
    // raw bytes give 8.
    settings.body = "a=1&b=\xD6\xD0";
    fetch(server.url("/get"), settings);
    EXPECT_EQ(server.last_request()->raw, "POST /get HTTP/1.1\r\n" + host_line() +
                                              "Content-Type: application/x-www-form-urlencoded\r\n"
                                              "Content-Length: 8\r\n\r\na=1&b=\xD6\xD0");
}

// An empty verb becomes GET and an empty object becomes /, while spaces and non-ASCII characters
// in the object are percent-encoded from their UTF-8 bytes.
TEST_F(WinHttpTest, OpenRequestDefaults) {
    const Session session = open_session(AccessType::no_proxy, u"");
    const Connection connection = connect(session, u"127.0.0.1", server.port());
    struct Row {
        std::u16string verb;
        std::u16string object;
        const char* request_line;
    } rows[] = {
        {u"", u"", "GET / HTTP/1.1"},
        {u"OPTIONS", u"/o", "OPTIONS /o HTTP/1.1"},
        {u"GET", u"/\u4E2D \u6587?q=\u4E2D", "GET /%E4%B8%AD%20%E6%96%87?q=%E4%B8%AD HTTP/1.1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request_line);
        const Request request = open_request(connection, row.verb, row.object, false);
        ASSERT_TRUE(send_request(request, {}));
        const std::string raw = server.last_request()->raw;
        EXPECT_EQ(raw.substr(0, raw.find("\r\n")), row.request_line);
    }
    // Each open step refuses bad input with a false handle: a verb with a space, a default
    // Connection or Session, an empty host, and a named proxy with an empty list.
    EXPECT_FALSE(open_request(connection, u"GE T", u"/", false));
    EXPECT_FALSE(open_request(Connection{}, u"GET", u"/", false));
    EXPECT_FALSE(connect(Session{}, u"h", 80));
    EXPECT_FALSE(connect(session, u"", 80));
    EXPECT_FALSE(open_session(AccessType::named_proxy, u""));
}

// The Request stays usable after the Session and Connection that made it go out of scope; it is
// sent, received and read only after the block ends.
TEST_F(WinHttpTest, ARequestOutlivesItsSessionAndConnection) {
    server.route("/x", TestServer::reply("200 OK", "", "still here"));
    Request request;
    {
        Session session = open_session(AccessType::no_proxy, u"");
        Connection connection = connect(session, u"127.0.0.1", server.port());
        request = open_request(connection, u"GET", u"/x", false);
    }
    ASSERT_TRUE(send_request(request, {}) && receive_response(request));
    std::uint8_t buffer[32];
    std::size_t got = 0;
    ASSERT_TRUE(read_data(request, buffer, sizeof buffer, got));
    EXPECT_EQ(std::string(buffer, buffer + got), "still here");
}

// Sending one Request twice puts identical bytes on the wire, so verb, query and added headers
// stay on the request after the first send.
TEST_F(WinHttpTest, ARequestSentAgainSendsTheSameRequest) {
    server.route("/x", TestServer::reply("200 OK", "", "x"));
    const Session session = open_session(AccessType::no_proxy, u"");
    const Connection connection = connect(session, u"127.0.0.1", server.port());
    const Request request = open_request(connection, u"PUT", u"/x?q=1", false);
    ASSERT_TRUE(add_request_headers(request, u"X-A: 1\r\nX-B: 2"));
    ASSERT_TRUE(send_request(request, {}));
    const std::string first = server.last_request()->raw;
    ASSERT_TRUE(send_request(request, {}));
    EXPECT_EQ(server.last_request()->raw, first);
    EXPECT_EQ(first.substr(0, first.find("\r\n")), "PUT /x?q=1 HTTP/1.1");
    EXPECT_NE(first.find("\r\nX-A: 1\r\nX-B: 2\r\n"), std::string::npos);
}

TEST_F(WinHttpTest, RefusesMalformedSettings) {
    const Session session = open_session(AccessType::no_proxy, u"");
    const Request request =
        open_request(connect(session, u"127.0.0.1", server.port()), u"GET", u"/", false);
    // Header blocks are refused for a line without a colon, a bare LF or bare CR as separator, an
    // empty name and a space inside the name.
    const std::u16string bad_headers[] = {u"NoColon", u"X-A: 1\nX-B: 2", u": v", u"X A: v",
                                          u"X-A: 1\r\nX-B: 2\rX-C: 3"};
    for (const std::u16string& headers : bad_headers) {
        SCOPED_TRACE(std::string(headers.begin(), headers.end()));
        EXPECT_FALSE(add_request_headers(request, headers));
    }
    // -1 is accepted alongside zero and positive values, but -2 is not, so -1 is the only negative
    // timeout allowed.
    EXPECT_FALSE(set_timeouts(request, -2, 0, 0, 0));
    EXPECT_TRUE(set_timeouts(request, -1, 0, -1, 1000));
    // Only known flags for each option pass, alone or combined with |; unknown values and zero
    // fail.
    EXPECT_FALSE(set_option(request, Option::disable_feature, 4));
    EXPECT_FALSE(set_option(request, Option::disable_feature, 0));
    EXPECT_FALSE(set_option(request, Option::enable_feature, 2));
    EXPECT_TRUE(set_option(request, Option::enable_feature, kEnableSslRevocation));
    EXPECT_TRUE(set_option(request, Option::disable_feature, kDisableCookies | kDisableRedirects));

    // Each step needs the one before it.
    std::size_t count = 0;
    std::uint8_t byte = 0;
    // With nothing sent, receive, availability, read and header queries all fail, and a default
    // Request cannot be sent.
    EXPECT_FALSE(receive_response(request));
    EXPECT_FALSE(query_data_available(request, count));
    EXPECT_FALSE(read_data(request, &byte, 1, count));
    EXPECT_FALSE(query_raw_headers(request, nullptr, count));
    EXPECT_FALSE(send_request(Request{}, {}));
    EXPECT_TRUE(server.requests().empty());  // the refused header lines never went out
}

// With redirects off the 302 reply and its own body come back; by default Location is followed and
// only the final reply shows. The head holds the status line and headers, each ending in CRLF,
// with no blank line after them.
TEST_F(WinHttpTest, RedirectsFollowedUnlessDisabled) {
    server.route("/302", TestServer::reply("302 Found", "Location: /final\r\n", "moved"));
    server.route("/final", TestServer::reply("200 OK", "X-Final: 1\r\n", "final"));
    Settings settings;
    settings.no_redirect = true;
    const Outcome kept = fetch(server.url("/302"), settings);
    EXPECT_EQ(kept.head, u"HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 5\r\n");
    EXPECT_EQ(kept.body, "moved");
    const Outcome followed = fetch(server.url("/302"));
    EXPECT_EQ(followed.head, u"HTTP/1.1 200 OK\r\nX-Final: 1\r\nContent-Length: 5\r\n");
    EXPECT_EQ(followed.body, "final");
}

// A closed port fails the send; a silent server, a non-HTTP status line and a redirect to itself
// fail the receive; a connection reset or stalled after 4 of 100 announced bytes is received but
// fails at reading, keeping the 4 bytes.
TEST_F(WinHttpTest, EachFailureShowsAtItsStep) {
    server.route("/silent", [](const test::Request&, Peer& c) { c.stall(); });
    server.route("/garbage", [](const test::Request&, Peer& c) { c.write("SPAM\r\n\r\n"); });
    server.route("/loop", TestServer::reply("302 Found", "Location: /loop\r\n"));
    server.route("/cut", [](const test::Request&, Peer& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
        c.reset();
    });
    server.route("/stalls", [](const test::Request&, Peer& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
        c.stall();
    });
    constexpr int kSilence = 500;  // for the servers that fall silent; the rest end by themselves
    struct Row {
        std::string url;
        bool sent;
        bool received;
        bool read_failed;
        const char* body;
        // Rows whose server closes or answers at once keep this default; only the silent rows use
        // kSilence so they end in half a second.
        int timeout_ms = 5000;
    } rows[] = {
        {.url = "http://" + closed_address() + "/",
         .sent = false,
         .received = false,
         .read_failed = false,
         .body = ""},
        {.url = server.url("/silent"),
         .sent = true,
         .received = false,
         .read_failed = false,
         .body = "",
         .timeout_ms = kSilence},
        {.url = server.url("/garbage"),
         .sent = true,
         .received = false,
         .read_failed = false,
         .body = ""},
        {.url = server.url("/loop"),
         .sent = true,
         .received = false,
         .read_failed = false,
         .body = ""},
        {.url = server.url("/cut"),
         .sent = true,
         .received = true,
         .read_failed = true,
         .body = "part"},
        {.url = server.url("/stalls"),
         .sent = true,
         .received = true,
         .read_failed = true,
         .body = "part",
         .timeout_ms = kSilence},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        Settings settings;
        settings.timeout_ms = row.timeout_ms;
        const Outcome outcome = fetch(row.url, settings);
        EXPECT_EQ(outcome.sent, row.sent);
        EXPECT_EQ(outcome.received, row.received);
        EXPECT_EQ(outcome.read_failed, row.read_failed);
        EXPECT_EQ(outcome.body, row.body);
        // Both rows that get a response announce the same 100-byte length, so one expected head
        // serves them.
        if (row.received) {
            EXPECT_EQ(outcome.head, u"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n");
        }
    }
}

// read_all_data replaces the buffer with everything still unread after earlier read_data calls;
// the body starts as 'x' to show it is overwritten, not appended. A later call finds nothing left,
// empties the buffer and succeeds, unless the connection was cut, where it fails and keeps
// failing.
TEST_F(WinHttpTest, ReadAllDataTakesWhatArrivedThenTheFailure) {
    server.route("/whole", TestServer::reply("200 OK", "", "the whole body"));
    server.route("/cut", [](const test::Request&, Peer& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
        c.reset();
    });
    struct Row {
        const char* path;
        std::size_t read_first;  // bytes read with read_data before
        const char* rest;
        bool fails_after;
    } rows[] = {
        {.path = "/whole", .read_first = 0, .rest = "the whole body", .fails_after = false},
        {.path = "/whole", .read_first = 4, .rest = "whole body", .fails_after = false},
        {.path = "/cut", .read_first = 0, .rest = "part", .fails_after = true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " after " + std::to_string(row.read_first));
        const Session session = open_session(AccessType::no_proxy, u"");
        const Request request =
            open_request(connect(session, u"127.0.0.1", server.port()), u"GET",
                         std::u16string(row.path, row.path + std::strlen(row.path)), false);
        ASSERT_TRUE(send_request(request, {}) && receive_response(request));
        std::uint8_t first[8];
        std::size_t got = 0;
        // Reading zero bytes succeeds, so rows with read_first 0 leave the whole body for
        // read_all_data.
        ASSERT_TRUE(read_data(request, first, row.read_first, got));
        Bytes body{'x'};
        ASSERT_TRUE(read_all_data(request, body));
        EXPECT_EQ(std::string(body.begin(), body.end()), row.rest);
        // For /cut the first call returned the 4 bytes that arrived as a success; the failure
        // shows on this next call.
        EXPECT_EQ(read_all_data(request, body), !row.fails_after);
        // The buffer is emptied whether this call succeeded or failed.
        EXPECT_TRUE(body.empty());
        EXPECT_FALSE(row.fails_after && read_all_data(request, body));
    }
    Bytes unused;
    EXPECT_FALSE(read_all_data(Request{}, unused));
}

// A body announced over kMaxBodyBytes is received but fails on the first read with nothing
// delivered, while a body streamed past the cap yields exactly kMaxBodyBytes bytes before the read
// fails.
TEST_F(WinHttpTest, BodiesOverTheCapDeliverWhatFitsThenFail) {
    server.route("/announced", TestServer::announce_body(kMaxBodyBytes + 1));
    server.route("/streamed", TestServer::stream_body(kMaxBodyBytes + 1));
    const Outcome announced = fetch(server.url("/announced"));
    EXPECT_TRUE(announced.received);
    EXPECT_TRUE(announced.read_failed);
    EXPECT_EQ(announced.body, "");
    const Outcome streamed = fetch(server.url("/streamed"));
    EXPECT_TRUE(streamed.read_failed);
    EXPECT_EQ(streamed.body.size(), kMaxBodyBytes);
}

// Lists route by scheme: an http= entry or a bare address carries http requests, an entry for
// https alone leaves them direct, and in a list split by ; the http entry is used.
TEST_F(WinHttpTest, ProxiesByScheme) {
    TestServer proxy;
    proxy.route("*", TestServer::reply("200 OK", "", "from proxy"));
    server.route("/direct", TestServer::reply("200 OK", "", "direct"));
    const std::string at = "127.0.0.1:" + std::to_string(proxy.port());
    struct Row {
        std::string list;
        const char* body;
    } rows[] = {
        {"http=" + at, "from proxy"},
        {at, "from proxy"},
        {"https=" + closed_address(), "direct"},
        {"https=" + closed_address() + ";http=" + at, "from proxy"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        Settings settings;
        settings.access = AccessType::named_proxy;
        settings.proxy = wide(row.list);
        EXPECT_EQ(fetch(server.url("/direct"), settings).body, row.body);
    }
    // Through a proxy the request line carries the full URL, not just the path.
    EXPECT_EQ(proxy.last_request()->target, server.url("/direct"));

    Settings unreachable;
    unreachable.access = AccessType::named_proxy;
    unreachable.proxy = wide(closed_address());
    // An unreachable proxy fails at the send, the same step as an unreachable server.
    EXPECT_FALSE(fetch(server.url("/direct"), unreachable).sent);
}

TEST_F(WinHttpTest, SendsBasicCredentials) {
    server.route("*", TestServer::reply("200 OK"));
    Settings settings;
    settings.user = u"user";
    settings.password = u"pass";
    fetch(server.url("/auth"), settings);
    EXPECT_EQ(server.last_request()->header("Authorization"), "Basic dXNlcjpwYXNz");

    // The test server acts as the proxy, so a request for a host under the reserved .invalid
    // domain still reaches it and carries only the proxy credentials.
    settings.access = AccessType::named_proxy;
    settings.proxy = wide("127.0.0.1:" + std::to_string(server.port()));
    settings.user = u"";
    settings.proxy_user = u"\u4E2D";  // goes out as UTF-8
    settings.proxy_password = u"pw";
    fetch("http://target.invalid/p", settings);
    EXPECT_EQ(server.last_request()->header("Proxy-Authorization"), "Basic 5LitOnB3");
}

// Only a certificate without a flaw from the authority trusted in SetUpTestSuite passes; an
// unknown authority, a self-signed, expired or wrong-host certificate each fails the send, so no
// body is read.
TEST_F(WinHttpTest, CertificatesAreVerified) {
    struct Row {
        CertificateFlaw flaw;
        bool sent;
    } rows[] = {
        {CertificateFlaw::none, true},         {CertificateFlaw::unknown_ca, false},
        {CertificateFlaw::self_signed, false}, {CertificateFlaw::expired, false},
        {CertificateFlaw::wrong_host, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.flaw));
        TestServer tls(TestCa::shared().server(row.flaw));
        tls.route("/s", TestServer::reply("200 OK", "", "secret"));
        const Outcome outcome = fetch(tls.url("/s"));
        EXPECT_EQ(outcome.sent, row.sent);
        EXPECT_EQ(outcome.body, row.sent ? "secret" : "");
    }
}

// A fresh authority's server fails until add_trusted_certificate_authority takes its file; fetches
// made after the call succeed.
TEST_F(WinHttpTest, AnAuthorityIsTrustedOnlyOnceAdded) {
    TestCa authority;
    TestServer tls(authority.server());
    tls.route("/s", TestServer::reply("200 OK", "", "secret"));
    EXPECT_FALSE(fetch(tls.url("/s")).sent);
    add_trusted_certificate_authority(authority.ca_file());
    EXPECT_EQ(fetch(tls.url("/s")).body, "secret");
}

// The expected head has 50 characters: the null-buffer query reports 102 bytes, terminator
// included; a 100-byte buffer is refused and size is set back to 102; the full buffer succeeds,
// size becomes 100 and a NUL follows the text. The raw Location bytes arrive decoded from UTF-8.
TEST_F(WinHttpTest, RawHeadersSizeProtocol) {
    server.route("/h", TestServer::reply("200 OK", "Location: /\xE4\xB8\xAD\r\n"));
    const Session session = open_session(AccessType::no_proxy, u"");
    const Request request =
        open_request(connect(session, u"127.0.0.1", server.port()), u"GET", u"/h", false);
    ASSERT_TRUE(send_request(request, {}) && receive_response(request));
    const std::u16string expected =
        u"HTTP/1.1 200 OK\r\nLocation: /\u4E2D\r\nContent-Length: 0\r\n";
    std::size_t size = 0;
    EXPECT_FALSE(query_raw_headers(request, nullptr, size));
    EXPECT_EQ(size, (expected.size() + 1) * 2);
    std::u16string buffer(expected.size() + 1, u'x');
    std::size_t too_small = size - 2;
    EXPECT_FALSE(query_raw_headers(request, buffer.data(), too_small));
    EXPECT_EQ(too_small, size);
    EXPECT_TRUE(query_raw_headers(request, buffer.data(), size));
    EXPECT_EQ(size, expected.size() * 2);
    EXPECT_EQ(buffer, expected + u'\0');
}

}  // namespace
}  // namespace brevora::winhttp
