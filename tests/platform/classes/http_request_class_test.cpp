/*
 * Drives the WinHttp.WinHttpRequest.5.1 automation class through AutomationObject against a local
 * TestServer, using the synchronous Open, SetRequestHeader and Send sequence and reading Status,
 * ResponseBody and GetAllResponseHeaders afterwards. The suite trusts the shared test certificate
 * authority once, and each test gets its own server and object with 5000 ms timeouts. Tests cover
 * redirect following under Option 6, the redirect limit and body cap from http_limits, refusal of
 * non-HTTP(S) addresses and malformed calls, and the exact bytes sent. They also cover proxy
 * choice and which Option 4 flag values let a flawed TLS server answer.
 */
#include <gtest/gtest.h>

#include "platform/automation/automation_object.h"
#include "platform/http/http_limits.h"
#include "platform/http/winhttp.h"
#include "tests/support/gbk.h"
#include "tests/support/test_server.h"

namespace brevora {
namespace {

using test::CertificateFlaw;
using test::Connection;
using test::Request;
using test::TestCa;
using test::TestServer;

constexpr const char* kProgId = "WinHttp.WinHttpRequest.5.1";

// Copies the response bytes into a std::string so EXPECT_EQ can compare them with literals and
// print them readably.
std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// An address nothing listens on: that of a server already shut down.
std::string closed_address() {
    // The temporary TestServer lives only until the end of this full expression, after its port
    // has been read, so the returned address names a port nothing listens on.
    return "127.0.0.1:" + std::to_string(TestServer().port());
}

std::string closed_url() {
    return "http://" + closed_address() + "/";
}

class HttpRequestClassTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs once before the suite's first test, so every TLS fetch below can check certificates
        // from the shared test CA without a step of its own.
        winhttp::add_trusted_certificate_authority(TestCa::shared().ca_file());
    }

    void SetUp() override {
        ASSERT_TRUE(object.create(kProgId));
        ASSERT_TRUE(object.call("SetTimeouts", 5000, 5000, 5000, 5000));
    }

    // Open and Send; whether Send succeeded.
    bool fetch(const std::string& url, const char* method = "GET") {
        // Send is not attempted when Open fails, since && stops at the first false.
        return object.call("Open", method, url, false) && object.call("Send");
    }

    TestServer server;
    AutomationObject object;
};

TEST_F(HttpRequestClassTest, AnswersStatusBodyAndHeaders) {
    // The expected header list shows the server appends Content-Length after the route's own
    // headers, keeping their order.
    server.route("/ok", TestServer::reply("200 OK", "X-Name: v\r\nSet-Cookie: a=1\r\n", "body"));
    ASSERT_TRUE(fetch(server.url("/ok")));
    EXPECT_EQ(object.get_number("Status"), 200);
    EXPECT_EQ(text_of(object.get_variant("ResponseBody").to_bytes()), "body");
    EXPECT_EQ(object.call_text("GetAllResponseHeaders"),
              "X-Name: v\r\nSet-Cookie: a=1\r\nContent-Length: 4\r\n");
}

TEST_F(HttpRequestClassTest, ErrorStatusIsAnAnswer) {
    // No route exists for /missing, so the server answers 404. Send still returns true because an
    // error status is still a complete answer.
    ASSERT_TRUE(fetch(server.url("/missing")));
    EXPECT_EQ(object.get_number("Status"), 404);
}

TEST_F(HttpRequestClassTest, RedirectsFollowedOrReturnedAsIs) {
    server.route("/301", TestServer::reply("301 Moved Permanently", "Location: /final\r\n", "m"));
    server.route("/302", TestServer::reply("302 Found", "Location: /final\r\n", "f"));
    server.route("/lower", TestServer::reply("302 Found", "location: /final\r\n"));
    server.route("/final", TestServer::reply("200 OK", "X-Final: 1\r\n", "final"));
    struct Row {
        const char* path;
        double status;
        const char* headers;
        const char* body;
    } rows[] = {
        {"/301", 301, "Location: /final\r\nContent-Length: 1\r\n", "m"},
        {"/302", 302, "Location: /final\r\nContent-Length: 1\r\n", "f"},
        {"/lower", 302, "location: /final\r\nContent-Length: 0\r\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        ASSERT_TRUE(object.call("Open", "GET", server.url(row.path), false));
        // Option 6 set to 0 returns the 3xx answer itself, with its own headers and body. The
        // /lower row shows a lower-case location header is kept as sent, with Content-Length 0 for
        // no body.
        ASSERT_TRUE(object.put("Option", {6}, 0));
        ASSERT_TRUE(object.call("Send"));
        EXPECT_EQ(object.get_number("Status"), row.status);
        EXPECT_EQ(object.call_text("GetAllResponseHeaders"), row.headers);
        EXPECT_EQ(text_of(object.get_variant("ResponseBody").to_bytes()), row.body);

        // With following turned back on, the same path ends at /final, and only /final's headers
        // are reported.
        ASSERT_TRUE(object.put("Option", {6}, true));
        ASSERT_TRUE(fetch(server.url(row.path)));
        EXPECT_EQ(object.get_number("Status"), 200);
        EXPECT_EQ(object.call_text("GetAllResponseHeaders"), "X-Final: 1\r\nContent-Length: 5\r\n");
    }
}

// A redirect's own body is never read when the server closes after the head, so the
// size it announces must not fail the exchange, whatever the 3xx code.
TEST_F(HttpRequestClassTest, AnyRedirectIsFollowedWhateverBodyItAnnounces) {
    server.route("/final", TestServer::reply("200 OK", "", "final"));
    for (const char* status : {"302 Found", "300 Multiple Choices", "399 Unknown"}) {
        SCOPED_TRACE(status);
        server.route("/big", [status](const Request&, Connection& c) {
            // The announced length is one byte over kMaxBodyBytes, but only "some" is sent before
            // the close. Following still succeeds for 302 and also for 300 and the undefined 399.
            c.write("HTTP/1.1 " + std::string(status) + "\r\nLocation: /final\r\n" +
                    "Connection: close\r\nContent-Length: " + std::to_string(kMaxBodyBytes + 1) +
                    "\r\n\r\nsome");
            c.close();
        });
        ASSERT_TRUE(fetch(server.url("/big")));
        EXPECT_EQ(object.get_number("Status"), 200);
        EXPECT_EQ(text_of(object.get_variant("ResponseBody").to_bytes()), "final");
    }
}

TEST_F(HttpRequestClassTest, OptionsStayFromOneOpenToTheNext) {
    server.route("/302", TestServer::reply("302 Found", "Location: /elsewhere\r\n"));
    // Set before the first Open and still in force at the second, so both fetches stop at the 302.
    ASSERT_TRUE(object.put("Option", {6}, 0));
    ASSERT_TRUE(fetch(server.url("/302")));
    ASSERT_TRUE(fetch(server.url("/302")));
    EXPECT_EQ(object.get_number("Status"), 302);
}

TEST_F(HttpRequestClassTest, ARedirectLoopFailsTheSend) {
    server.route("/loop", TestServer::reply("302 Found", "Location: /loop\r\n"));
    EXPECT_FALSE(fetch(server.url("/loop")));
    // The server sees the first request plus kMaxRedirects followed ones before Send gives up.
    // Status then reads empty and no headers remain.
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kMaxRedirects + 1));
    EXPECT_TRUE(object.get_variant("Status").is_empty());
    EXPECT_EQ(object.call_text("GetAllResponseHeaders"), "");
}

TEST_F(HttpRequestClassTest, SendFailsWithoutACompleteAnswer) {
    server.route("/silent", [](const Request&, Connection& c) { c.stall(); });
    server.route("/cut", [](const Request&, Connection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfour");
        c.close();
    });
    server.route("/ok", TestServer::reply("200 OK", "", "earlier"));
    // Three ways to get no complete answer: no listener, a server that never replies, and a body
    // of 4 bytes where 10 were announced. A good fetch to /ok runs first in each iteration so an
    // earlier answer exists to be cleared.
    for (const std::string& url : {closed_url(), server.url("/silent"), server.url("/cut")}) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(object.call("SetTimeouts", 5000, 5000, 5000, 5000));
        ASSERT_TRUE(fetch(server.url("/ok")));
        ASSERT_TRUE(object.call("SetTimeouts", 500, 500, 500, 500));  // ends the silent one
        ASSERT_TRUE(object.call("Open", "GET", url, false));
        EXPECT_FALSE(object.call("Send"));
        // Nothing of the earlier exchange is left to read.
        EXPECT_TRUE(object.get_variant("ResponseBody").is_empty());
        EXPECT_EQ(object.get_number("Status"), 0);
    }
}

TEST_F(HttpRequestClassTest, ABodyOverTheCapFailsTheSend) {
    server.route("/announced", TestServer::announce_body(kMaxBodyBytes + 1));
    server.route("/streamed", TestServer::stream_body(kMaxBodyBytes + 1));
    // Both routes send a body one byte over kMaxBodyBytes, and each must fail the Send.
    EXPECT_FALSE(fetch(server.url("/announced")));
    EXPECT_FALSE(fetch(server.url("/streamed")));
}

TEST_F(HttpRequestClassTest, OnlyHttpAndHttpsAddressesOpen) {
    server.route("/to-file", TestServer::reply("302 Found", "Location: file:///etc/passwd\r\n"));
    // Refused: other schemes in either letter case, addresses with no scheme, an empty string, a
    // scheme with no host, and port 0. After a refused Open there is no open request, so
    // SetRequestHeader and Send fail too.
    const char* refused[] = {"file:///etc/passwd",
                             "FILE:///etc/passwd",
                             "ftp://127.0.0.1/",
                             "127.0.0.1/x",
                             "/etc/passwd",
                             "",
                             "http://",
                             "gopher://127.0.0.1/",
                             "http://127.0.0.1:0/"};
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(object.call("Open", "GET", url, false));
        EXPECT_FALSE(object.call("SetRequestHeader", "X-A", "1"));
        EXPECT_FALSE(object.call("Send"));
        EXPECT_TRUE(object.get_variant("ResponseBody").is_empty());
    }
    // Nor does a redirect lead anywhere else.
    EXPECT_FALSE(fetch(server.url("/to-file")));
    EXPECT_TRUE(object.get_variant("ResponseBody").is_empty());
}

TEST_F(HttpRequestClassTest, MalformedCallsFail) {
    // Each call fails on its own: Send or SetRequestHeader before Open, and an asynchronous Open.
    // Also a method with a space, SetTimeouts with three values or a negative one, an Option 4
    // value of 0x4000, and an unknown option 99. The two SetProxy forms with setting 2 shown here
    // and an unknown member fail as well.
    EXPECT_FALSE(object.call("Send"));  // before Open
    EXPECT_FALSE(object.call("SetRequestHeader", "X-A", "1"));
    EXPECT_FALSE(object.call("Open", "GET", server.url("/"), true));  // asynchronous
    EXPECT_FALSE(object.call("Open", "GE T", server.url("/"), false));
    EXPECT_FALSE(object.call("SetTimeouts", 1, 2, 3));
    EXPECT_FALSE(object.call("SetTimeouts", -2, 0, 0, 0));
    EXPECT_FALSE(object.put("Option", {4}, 0x4000));
    EXPECT_FALSE(object.put("Option", {99}, 1));
    EXPECT_FALSE(object.call("SetProxy", 2));
    EXPECT_FALSE(object.call("SetProxy", 2, "127.0.0.1:1", "<local>"));
    EXPECT_FALSE(object.call("NoSuchMember"));
    ASSERT_TRUE(object.call("Open", "GET", server.url("/"), false));
    // Header names must be non-empty and contain no space. A value carrying CR LF, which would
    // start a second header line, is refused.
    EXPECT_FALSE(object.call("SetRequestHeader", "", "v"));
    EXPECT_FALSE(object.call("SetRequestHeader", "X-A", "1\r\nX-B: 2"));
    EXPECT_FALSE(object.call("SetRequestHeader", "X A", "1"));
    EXPECT_TRUE(object.get_variant("Status").is_empty());  // before Send
}

TEST_F(HttpRequestClassTest, SendsExactlyTheRequestItWasGiven) {
    server.route("/post", TestServer::reply("200 OK"));
    // The expected Host header carries the port, since the server does not listen on the default
    // one.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    ASSERT_TRUE(object.call("Open", "POST", server.url("/post?q=1"), false));
    ASSERT_TRUE(object.call("SetRequestHeader", "User-Agent", "UA"));
    ASSERT_TRUE(object.call("SetRequestHeader", "content-type", "text/plain"));
    ASSERT_TRUE(object.call("SetRequestHeader", "X-Gone", "1"));
    ASSERT_TRUE(object.call("SetRequestHeader", "X-Text", test::gbk("中")));
    ASSERT_TRUE(object.call("SetRequestHeader", "user-agent", "UA2"));  // replaces in place
    ASSERT_TRUE(object.call("SetRequestHeader", "X-Gone", ""));         // removes
    ASSERT_TRUE(object.call("Send", test::gbk("a=中")));
    // Header names keep the case first given. The replaced User-Agent keeps its place and its
    // first spelling, and X-Gone is gone. The GBK header value and body go out as UTF-8, so
    // Content-Length is 2 + 3 = 5.
    EXPECT_EQ(server.last_request()->raw,
              "POST /post?q=1 HTTP/1.1\r\n" + host +
                  "User-Agent: UA2\r\ncontent-type: text/plain\r\nX-Text: \xE4\xB8\xAD\r\n"
                  "Content-Length: 5\r\n\r\na=\xE4\xB8\xAD");

    // A byte array goes as it is; Open starts over with no headers.
    ASSERT_TRUE(object.call("Open", "PUT", server.url("/post"), false));
    // A byte array body is sent unconverted, its NUL and 0xFF included, with Content-Length 3.
    ASSERT_TRUE(object.call("Send", Variant(Bytes{0, 0xFF, 'z'})));
    EXPECT_EQ(
        server.last_request()->raw,
        "PUT /post HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\n" + std::string("\0\xFFz", 3));

    // Characters outside ASCII in the address go out percent-encoded as UTF-8.
    ASSERT_TRUE(fetch(server.url("/post?w=") + test::gbk("中 文")));
    // Each UTF-8 byte is escaped on its own, and the space becomes %20.
    EXPECT_EQ(server.last_request()->target, "/post?w=%E4%B8%AD%20%E6%96%87");
}

TEST_F(HttpRequestClassTest, HeaderBytesBecomeTheirCharacters) {
    server.route("/utf8",
                 TestServer::reply("302 Found", "Location: /\xE4\xB8\xAD\xE6\x96\x87\r\n"));
    server.route("/gbk", TestServer::reply("302 Found", "Location: /\xD6\xD0\r\n"));
    ASSERT_TRUE(object.put("Option", {6}, 0));
    ASSERT_TRUE(fetch(server.url("/utf8")));
    // Header bytes that are valid UTF-8 are read as UTF-8, and the GBK bytes D6 D0 are read as
    // GBK. Both come back as the same GBK Text for their characters.
    EXPECT_EQ(object.call_text("GetAllResponseHeaders"),
              test::gbk("Location: /中文\r\nContent-Length: 0\r\n"));
    ASSERT_TRUE(fetch(server.url("/gbk")));
    EXPECT_EQ(object.call_text("GetAllResponseHeaders"),
              test::gbk("Location: /中\r\nContent-Length: 0\r\n"));
}

TEST_F(HttpRequestClassTest, GoesThroughTheNamedProxy) {
    // The "*" route answers any target, so it can stand in for a proxy.
    server.route("*", TestServer::reply("200 OK", "", "via proxy"));
    const std::string proxy = "127.0.0.1:" + std::to_string(server.port());
    ASSERT_TRUE(object.call("SetProxy", 2, proxy));
    ASSERT_TRUE(fetch("http://target.invalid/p"));
    // The proxy receives the whole URL as the request target; target.invalid is only named in the
    // request and is never contacted.
    EXPECT_EQ(server.last_request()->target, "http://target.invalid/p");
    EXPECT_EQ(text_of(object.get_variant("ResponseBody").to_bytes()), "via proxy");

    // A list entry for https only leaves http requests direct.
    ASSERT_TRUE(object.call("SetProxy", 2, "https=" + closed_address()));
    ASSERT_TRUE(fetch(server.url("/direct")));
    EXPECT_EQ(server.last_request()->target, "/direct");
}

TEST_F(HttpRequestClassTest, CertificateErrorsStopTheExchangeUnlessIgnored) {
    struct Row {
        CertificateFlaw flaw;
        int ignore_flags;
        bool answered;
    } rows[] = {
        {CertificateFlaw::none, 0, true},
        {CertificateFlaw::unknown_ca, 0, false},
        {CertificateFlaw::unknown_ca, 0x0100, true},
        {CertificateFlaw::self_signed, 0, false},
        {CertificateFlaw::self_signed, 0x0100, true},
        {CertificateFlaw::expired, 0, false},
        {CertificateFlaw::expired, 0x1000, false},
        {CertificateFlaw::expired, 0x2000, true},
        {CertificateFlaw::wrong_host, 0, false},
        {CertificateFlaw::wrong_host, 0x0100, false},
        {CertificateFlaw::wrong_host, 0x1000, true},
        {CertificateFlaw::unknown_ca, 0x3300, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "flaw " << static_cast<int>(row.flaw) << " flags " << row.ignore_flags);
        // A fresh TLS server for each row, presenting a certificate with that row's flaw.
        TestServer tls(TestCa::shared().server(row.flaw));
        tls.route("/s", TestServer::reply("200 OK", "", "secret"));
        ASSERT_TRUE(object.put("Option", {4}, row.ignore_flags));
        EXPECT_EQ(fetch(tls.url("/s")), row.answered);
        // A refused certificate ends the exchange before any request reaches the server, so its
        // count stays 0.
        EXPECT_EQ(tls.requests().size(), row.answered ? 1u : 0u);
    }
}

}  // namespace
}  // namespace brevora
