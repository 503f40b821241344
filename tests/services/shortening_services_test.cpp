/*
 * Checks the three shortening calls against local test servers: the request each one sends for a
 * long address, and how each turns its reply into a link. The suite registers the test certificate
 * authority once. Each test gets a plain server and an HTTPS server, routes paths on them to
 * canned replies, and calls a shortening function with a server's origin. It then inspects the
 * last request or the returned link. The failures tested here each give an empty link, and the
 * share-page exchange also exposes its status and failure code.
 */
#include "services/shortening_services.h"

#include <gtest/gtest.h>

#include "platform/http/winhttp.h"
#include "tests/support/gbk.h"
#include "tests/support/test_server.h"

namespace brevora {
namespace {

using test::gbk;
using test::TestServer;

// The service receives the long address percent-encoded as UTF-8, with only letters,
// digits, "-" and "." left as they are.
struct EncodingCase {
    const char* name;
    std::string long_address;
    std::string encoded;
};

// Worked cases: a space becomes %20 and a tilde %7E. In the address, ':', '/', '?', '=' and '&'
// are all encoded, and only the dots stay as they are.
const EncodingCase kEncodingCases[] = {
    {"chinese", gbk("中"), "%E4%B8%AD"},
    {"address", "http://a.b/c?d=e&f", "http%3A%2F%2Fa.b%2Fc%3Fd%3De%26f"},
    {"empty", "", ""},
    {"outside GBK", gbk("\xF0\x9F\x98\x80"), "%F0%9F%98%80"},
    {"space and tilde", "a b~", "a%20b%7E"},
};

// The keyed call's fixed query; it must match byte for byte before the encoded address is
// appended.
constexpr const char* kKeyedQueryPrefix =
    "/api.htm?format=json&key=9c4e1ab07d3f58e26b0ca4f1@e3a8c05d7b21f964ac0e5d8b2f7a61c3"
    "&expireDate=2030-03-31&url=";

class ShorteningServicesTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Registered once for the suite, so the HTTPS server's certificate from the test authority
        // verifies in every test.
        winhttp::add_trusted_certificate_authority(test::TestCa::shared().ca_file());
    }
    TestServer plain;
    TestServer tls{test::TestCa::shared().server()};
};

TEST_F(ShorteningServicesTest, EachServiceAsksWithTheEncodedAddress) {
    // Any path answers x, so only the request target and method are checked here.
    plain.route("*", TestServer::reply("200 OK", "", "x"));
    tls.route("*", TestServer::reply("200 OK", "", "x"));
    for (const auto& c : kEncodingCases) {
        SCOPED_TRACE(c.name);
        shorten_tencent(c.long_address, plain.origin());
        EXPECT_EQ(plain.last_request()->target, "/gettiny?url=" + c.encoded);
        shorten_keyed(c.long_address, plain.origin());
        EXPECT_EQ(plain.last_request()->target, kKeyedQueryPrefix + c.encoded);
        shorten_sina(c.long_address, tls.origin());
        // The share-page request carries the encoded address twice: as url, and as the title after
        // the fixed word Hello.
        EXPECT_EQ(tls.last_request()->target,
                  "/share/share.php?url=" + c.encoded + "&title=Hello" + c.encoded);
        EXPECT_EQ(plain.last_request()->method, "GET");
        EXPECT_EQ(tls.last_request()->method, "GET");
    }
}

TEST_F(ShorteningServicesTest, TencentAnswerIsTheWholeBodyUpToANul) {
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    };
    // The body is returned unchanged up to its first NUL: the 20-byte case keeps only its first 15
    // bytes.
    const Case cases[] = {
        {"plain link", "http://url.cn/abc", "http://url.cn/abc"},
        {"trailing line break kept", "http://url.cn/abc\r\n", "http://url.cn/abc\r\n"},
        {"nul ends it", std::string("http://url.cn/a\0junk", 20), "http://url.cn/a"},
        {"error page shown whole", "<h1>Error</h1>\nbad", "<h1>Error</h1>\nbad"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plain.route("/gettiny", TestServer::reply("200 OK", "", c.body));
        EXPECT_EQ(shorten_tencent("http://example.com/", plain.origin()), c.expected);
    }
}

TEST_F(ShorteningServicesTest, SinaLinkIsCutOutOfTheSharePage) {
    const std::string marker = "scope.short_url = \" http://t.cn/A6abc \";";
    struct Case {
        const char* name;
        std::string headers;
        std::string page;
        std::string expected;
    };
    // The link is the text between the marker's opening quote and the closing one, without the
    // single space on either side. A page lacking the marker or the closing quote gives nothing. A
    // page declared UTF-8 yields the same link as one built through test::gbk.
    const Case cases[] = {
        {.name = "gbk page",
         .headers = "",
         .page = gbk("<title>分享</title><script>") + marker + "</script>",
         .expected = "http://t.cn/A6abc"},
        {.name = "utf-8 page",
         .headers = "Content-Type: text/html; charset=utf-8\r\n",
         .page = "<meta charset=\"utf-8\"><title>分享</title><script>" + marker + "</script>",
         .expected = "http://t.cn/A6abc"},
        {.name = "chinese inside the link",
         .headers = "",
         .page = "scope.short_url = \" " + gbk("链接") + " \"",
         .expected = gbk("链接")},
        {.name = "no marker", .headers = "", .page = "<html>nothing</html>", .expected = ""},
        {.name = "no closing quote",
         .headers = "",
         .page = "scope.short_url = \" http://t.cn/x",
         .expected = ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tls.route("/share/share.php", TestServer::reply("200 OK", c.headers, c.page));
        EXPECT_EQ(shorten_sina("http://example.com/", tls.origin()), c.expected);
    }
}

TEST_F(ShorteningServicesTest, KeyedLinkIsTheFirstUrlMember) {
    struct Case {
        const char* name;
        std::string reply;
        std::string expected;
    };
    // The value of the first url member is taken as written, escapes included. In the NUL case,
    // the 11 bytes are cut at the NUL, which leaves the value without its closing quote, so no
    // link results.
    const Case cases[] = {
        {"link", R"({"url":"http://suo.im/abc","err":""})", "http://suo.im/abc"},
        {"escaped slashes stay", R"({"url":"http:\/\/suo.im\/abc"})", R"(http:\/\/suo.im\/abc)"},
        {"first of two", R"({"url":"http://1","data":{"url":"http://2"}})", "http://1"},
        {"no url member", R"({"err":"bad key"})", ""},
        {"nul ends the reply", std::string("{\"url\":\"a\0\"", 11), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plain.route("/api.htm", TestServer::reply("200 OK", "", c.reply));
        EXPECT_EQ(shorten_keyed("http://example.com/", plain.origin()), c.expected);
    }
}

TEST_F(ShorteningServicesTest, FailuresGiveAnEmptyLink) {
    // Nothing listens at a server's address once it is gone.
    const std::string refused = TestServer().origin();
    EXPECT_EQ(shorten_tencent("http://example.com/", refused), "");
    EXPECT_EQ(shorten_keyed("http://example.com/", refused), "");
    // Swaps the http scheme for https to aim the share-page call at the same dead address.
    EXPECT_EQ(shorten_sina("http://example.com/", "https" + refused.substr(4)), "");

    // Every request is answered by resetting the connection.
    plain.route("*", [](const test::Request&, test::Connection& c) { c.reset(); });
    EXPECT_EQ(shorten_tencent("http://example.com/", plain.origin()), "");
    EXPECT_EQ(shorten_keyed("http://example.com/", plain.origin()), "");
}

// A page whose body breaks off after its head: the window reads it as far as it came, and
// the exchange's caller learns both the status and the failure.
TEST_F(ShorteningServicesTest, SinaReadsAPageCutShortAndSaysSo) {
    tls.route("*", [](const test::Request&, test::Connection& c) {
        // Promises 1000 body bytes but sends far fewer and closes, so the body ends early.
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nscope.short_url = \" x/S \"");
        c.close();
    });
    EXPECT_EQ(shorten_sina("http://example.com/", tls.origin()), "x/S");
    const ServiceAnswer answer = ask_sina("a", tls.origin());
    EXPECT_EQ(answer.status, 200);
    // The reply is a failure even though the status line said 200.
    ASSERT_FALSE(answer.reply);
    EXPECT_EQ(answer.reply.failure().code, "cut_off");
}

TEST_F(ShorteningServicesTest, SinaRefusesAServerItCannotVerify) {
    TestServer untrusted(test::TestCa::shared().server(test::CertificateFlaw::unknown_ca));
    untrusted.route("*", TestServer::reply("200 OK", "", "scope.short_url = \" x \""));
    EXPECT_EQ(shorten_sina("http://example.com/", untrusted.origin()), "");
}

}  // namespace
}  // namespace brevora
