/*
 * Checks request_object_fetch call by call against a recording request class, with no network:
 * each test runs a fetch, then compares the method and property calls the recorder logged, in
 * order, with what the options should produce. The fixture's ScopedRequestClass registers the
 * recorder for the test's lifetime and shares a RequestLog, which also supplies the canned status,
 * headers and body the fetch reads back. Tests clear log->calls between cases so each comparison
 * sees one fetch, and TearDown checks the apartment depth is back where construction found it.
 */
#include "net/request_object_fetch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/automation/automation_object.h"
#include "platform/automation/com_apartment.h"
#include "tests/net/recording_request.h"

namespace brevora {
namespace {

using test::set_header;
using Calls = std::vector<std::string>;

// Has a query so the Referer default can be seen carrying the full address.
const std::string kUrl = "http://u/a?b=1";
const std::string kAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

class RequestObjectFetchTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(co_initialize_depth(), depth_before_); }

    // Only the header calls, in the order made, picked out by their logged prefix.
    Calls headers_sent() const { return log->calls_starting("SetRequestHeader("); }
    // The four headers added while add_default_headers stays on, in sending order; Referer takes
    // the fetched address.
    Calls default_headers(const std::string& url = kUrl) const {
        return {set_header("Accept", "*/*"), set_header("Referer", url),
                set_header("Accept-Language", "zh-cn"), set_header("User-Agent", kAgent)};
    }

    std::shared_ptr<test::RequestLog> log = std::make_shared<test::RequestLog>();
    // Registered for the test's lifetime; unregister removes it so that creation fails.
    test::ScopedRequestClass request_class{log};

private:
    // Captured at construction, before any fetch, so TearDown compares against the depth the test
    // started from.
    int depth_before_ = co_initialize_depth();
};

TEST_F(RequestObjectFetchTest, DefaultGetMakesTheseCallsInOrder) {
    HeaderText headers;
    HeaderText response_headers;
    int status = 0;
    const Bytes body = request_object_fetch(
        kUrl, {.headers = &headers, .response_headers = &response_headers, .status = &status});

    // Timeouts come before Open, and the option put follows Open but precedes every header.
    Calls expected = {"SetTimeouts(15000,15000,15000,15000)",
                      R"(Open("GET","http://u/a?b=1",False))", "put Option(4,13056)"};
    for (const std::string& header : default_headers()) {
        expected.push_back(header);
    }
    // After the send the response is read body first, then headers, then status.
    expected.insert(expected.end(), {R"(Send(""))", "get ResponseBody()", "GetAllResponseHeaders()",
                                     "get Status()"});
    EXPECT_EQ(log->calls, expected);
    // One fetch creates exactly one request object.
    EXPECT_EQ(log->instances, 1);

    // These are the recorder's canned answers: body ok, one Content-Length line, status 200.
    EXPECT_EQ(body, (Bytes{'o', 'k'}));
    EXPECT_EQ(response_headers, "Content-Length: 2\r\n");
    EXPECT_EQ(status, 200);
    // The sent headers are handed back joined by CRLF, with no trailing break.
    EXPECT_EQ(headers, "Accept: */*\r\nReferer: " + kUrl +
                           "\r\nAccept-Language: zh-cn\r\nUser-Agent: " + kAgent);
}

TEST_F(RequestObjectFetchTest, AllOutputsMayBeOmitted) {
    // With no options at all the fetch still sends the defaults and returns the body.
    EXPECT_EQ(request_object_fetch(kUrl), log->body);
    EXPECT_EQ(headers_sent(), default_headers());
}

TEST_F(RequestObjectFetchTest, TimeoutsInMilliseconds) {
    const struct {
        int seconds;
        Calls expected;
    } cases[] = {
        {0, {"SetTimeouts(15000,15000,15000,15000)"}},
        {-5, {"SetTimeouts(15000,15000,15000,15000)"}},
        {std::numeric_limits<int>::min(), {"SetTimeouts(15000,15000,15000,15000)"}},
        {20, {"SetTimeouts(20000,20000,20000,20000)"}},
        {1, {"SetTimeouts(1000,1000,1000,1000)"}},
        {2147483, {"SetTimeouts(2147483000,2147483000,2147483000,2147483000)"}},
        // Past what 32 bits hold in milliseconds: the longest timeout, never a wrapped one.
        {2147484, {"SetTimeouts(2147483647,2147483647,2147483647,2147483647)"}},
        {std::numeric_limits<int>::max(),
         {"SetTimeouts(2147483647,2147483647,2147483647,2147483647)"}},
        {-1, {}},
    };
    // Seconds are multiplied by 1000 and clamped: 20 gives 20000, while 2147484 would give
    // 2147484000, past INT_MAX 2147483647, so 2147483647 is sent. Zero and negatives fall back to
    // 15000, except -1, which skips SetTimeouts entirely.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        log->calls.clear();
        request_object_fetch(kUrl, {.timeout_seconds = c.seconds});
        EXPECT_EQ(log->calls_starting("SetTimeouts"), c.expected);
    }
}

TEST_F(RequestObjectFetchTest, ProxyAndItsCredentials) {
    const std::string credentials = "Basic dTpwdw==";  // u:pw
    const struct {
        const char* name;
        std::string proxy;
        std::string user;
        int scheme;
        Calls set_proxy;
        Calls authorization;
    } cases[] = {
        {.name = "no proxy, user set",
         .proxy = "",
         .user = "u",
         .scheme = 1,
         .set_proxy = {},
         .authorization = {}},
        {.name = "proxy without user",
         .proxy = "p:8080",
         .user = "",
         .scheme = 1,
         .set_proxy = {R"(SetProxy(2,"p:8080"))"},
         .authorization = {}},
        {.name = "proxy and user, Basic",
         .proxy = "p:8080",
         .user = "u",
         .scheme = 1,
         .set_proxy = {R"(SetProxy(2,"p:8080"))"},
         .authorization = {set_header("Proxy-Authorization", credentials)}},
        {.name = "proxy and user, other scheme",
         .proxy = "p:8080",
         .user = "u",
         .scheme = 2,
         .set_proxy = {R"(SetProxy(2,"p:8080"))"},
         .authorization = {}},
    };
    // No proxy means no SetProxy and no credentials even with a user set; a proxy without a user
    // gets SetProxy alone; Proxy-Authorization is sent only for scheme 1 with both proxy and user
    // set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->calls.clear();
        // The password is the same in every case, so only proxy, user and scheme decide the
        // outcome.
        request_object_fetch(kUrl, {.proxy = c.proxy,
                                    .proxy_user = c.user,
                                    .proxy_password = "pw",
                                    .proxy_auth_scheme = c.scheme});
        EXPECT_EQ(log->calls_starting("SetProxy"), c.set_proxy);
        EXPECT_EQ(log->calls_starting(R"(SetRequestHeader("Proxy-Authorization")"),
                  c.authorization);
    }
}

TEST_F(RequestObjectFetchTest, ProxyCallsComeBeforeOpenAndCredentialsBeforeCookies) {
    CookieText cookies = "a=1";
    request_object_fetch(kUrl, {.cookies = &cookies, .proxy = "p", .proxy_user = "u"});
    // SetProxy lands between SetTimeouts and Open, and Proxy-Authorization then Cookie are the
    // first two headers, ahead of the defaults.
    Calls expected = {"SetTimeouts(15000,15000,15000,15000)",          R"(SetProxy(2,"p"))",
                      R"(Open("GET","http://u/a?b=1",False))",         "put Option(4,13056)",
                      set_header("Proxy-Authorization", "Basic dTo="), set_header("Cookie", "a=1")};
    for (const std::string& header : default_headers()) {
        expected.push_back(header);
    }
    // Cuts the log to the expected length so the send and response calls are not compared; a
    // shorter log would be padded with empty entries and fail.
    log->calls.resize(expected.size());
    EXPECT_EQ(log->calls, expected);
}

TEST_F(RequestObjectFetchTest, RedirectsOffOnlyWhenAsked) {
    request_object_fetch(kUrl, {.no_redirect = true});
    // no_redirect adds its own option put before the one every fetch makes.
    EXPECT_EQ(log->calls_starting("put Option"), (Calls{"put Option(6,0)", "put Option(4,13056)"}));
    log->calls.clear();
    request_object_fetch(kUrl);
    EXPECT_EQ(log->calls_starting("put Option"), Calls{"put Option(4,13056)"});
}

TEST_F(RequestObjectFetchTest, RedirectAnswerComesBackUnchanged) {
    // Makes the recorder answer as a redirect, to show that with no_redirect the 302 passes
    // through untouched.
    log->status = Variant(302);
    log->response_headers = "Location: http://long/x\r\nContent-Length: 5\r\n";
    log->body = {'m', 'o', 'v', 'e', 'd'};
    HeaderText response_headers;
    int status = 0;
    const Bytes body = request_object_fetch(
        kUrl, {.response_headers = &response_headers, .status = &status, .no_redirect = true});
    EXPECT_EQ(status, 302);
    EXPECT_EQ(response_headers, "Location: http://long/x\r\nContent-Length: 5\r\n");
    EXPECT_EQ(body, (Bytes{'m', 'o', 'v', 'e', 'd'}));
}

// Method 1 is POST and alone gets the form content type, after the defaults; 8 and -1 are no known
// method and become GET.
TEST_F(RequestObjectFetchTest, MethodTextAndContentType) {
    const std::string content_type =
        set_header("Content-Type", "application/x-www-form-urlencoded");
    const struct {
        int method;
        std::string open;
        bool content_type;
    } cases[] = {
        {0, R"(Open("GET","http://u/a?b=1",False))", false},
        {1, R"(Open("POST","http://u/a?b=1",False))", true},
        {3, R"(Open("PUT","http://u/a?b=1",False))", false},
        {7, R"(Open("CONNECT","http://u/a?b=1",False))", false},
        {8, R"(Open("GET","http://u/a?b=1",False))", false},
        {-1, R"(Open("GET","http://u/a?b=1",False))", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        log->calls.clear();
        request_object_fetch(kUrl, {.method = c.method});
        EXPECT_EQ(log->calls_starting("Open("), Calls{c.open});
        Calls expected = default_headers();
        if (c.content_type) {
            expected.push_back(content_type);
        }
        EXPECT_EQ(headers_sent(), expected);
    }
}

TEST_F(RequestObjectFetchTest, CallersHeadersAreCompletedNormalisedAndSentFirst) {
    // Lower-case names are capitalised per word; the caller's User-Agent and Content-Type replace
    // the defaults, and a keep-alive Connection line stays in the text but is never sent.
    HeaderText headers = "user-agent: me\r\ncontent-type:text/plain\r\nconnection: keep-alive";
    request_object_fetch(kUrl, {.method = kHttpPost, .headers = &headers});
    EXPECT_EQ(headers_sent(),
              (Calls{set_header("User-Agent", "me"), set_header("Content-Type", "text/plain"),
                     set_header("Accept", "*/*"), set_header("Referer", kUrl),
                     set_header("Accept-Language", "zh-cn")}));
    // Handed back are the caller's lines normalised, then the defaults that were added, CRLF
    // joined; the missing space after Content-Type's colon is kept.
    EXPECT_EQ(headers,
              "User-Agent: me\r\nContent-Type:text/plain\r\nConnection: keep-alive\r\n"
              "Accept: */*\r\nReferer: " +
                  kUrl + "\r\nAccept-Language: zh-cn");
}

TEST_F(RequestObjectFetchTest, WithoutDefaultsOrNormalisation) {
    const struct {
        const char* name;
        std::string headers;
        bool normalise;
        Calls expected;
        std::string handed_back;
    } cases[] = {
        {.name = "no headers at all: one call with an empty line",
         .headers = "",
         .normalise = true,
         .expected = {set_header("", "")},
         .handed_back = ""},
        {.name = "lower-case keep-alive sent without normalisation",
         .headers = "connection: keep-alive\r\nbad\r\na: 1",
         .normalise = false,
         .expected = {set_header("connection", "keep-alive"), set_header("", ""),
                      set_header("a", "1")},
         .handed_back = "connection: keep-alive\r\nbad\r\na: 1"},
        {.name = "normalised keep-alive skipped",
         .headers = "connection: keep-alive\r\nbad\r\na: 1",
         .normalise = true,
         .expected = {set_header("A", "1")},
         .handed_back = "Connection: keep-alive\r\nA: 1"},
    };
    // Without normalisation each line goes out as given, a line with no colon as an empty header;
    // with it, that line is dropped from both calls and text, names are capitalised and keep-alive
    // is skipped. Empty headers still make one empty call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->calls.clear();
        HeaderText headers = c.headers;
        request_object_fetch(kUrl, {.headers = &headers,
                                    .add_default_headers = false,
                                    .normalise_header_names = c.normalise});
        EXPECT_EQ(headers_sent(), c.expected);
        EXPECT_EQ(headers, c.handed_back);
    }
}

TEST_F(RequestObjectFetchTest, SuppliedEmptyCookiesAreSentAndMerged) {
    // Two Set-Cookie lines: one with an attribute, one with spaces around the equals sign.
    log->response_headers = "Set-Cookie: a=1; path=/\r\nSet-Cookie: b = 2\r\n";
    CookieText cookies;
    CookieText received = "stale";
    request_object_fetch(kUrl, {.cookies = &cookies, .received_cookies = &received});
    // An empty supplied jar is still sent, as an empty Cookie header.
    EXPECT_EQ(log->calls_starting(R"(SetRequestHeader("Cookie")"), Calls{set_header("Cookie", "")});
    // Merging strips attributes and trims around the equals sign, keeping the order the cookies
    // arrived in.
    EXPECT_EQ(cookies, "a=1; b=2");
    EXPECT_EQ(received, "a=1; b=2");
}

TEST_F(RequestObjectFetchTest, CookieHeaderNameInTheJarIsDeleted) {
    log->response_headers = "Set-Cookie: x=9\r\n";
    // A leading Cookie: name in the jar is removed, leaving the space after the colon in the sent
    // value.
    CookieText cookies = "Cookie: a=1";
    CookieText received;
    request_object_fetch(kUrl, {.cookies = &cookies, .received_cookies = &received});
    EXPECT_EQ(log->calls_starting(R"(SetRequestHeader("Cookie")"),
              Calls{set_header("Cookie", " a=1")});
    // New cookies go ahead of the old ones in the merged jar.
    EXPECT_EQ(cookies, "x=9; a=1");
    EXPECT_EQ(received, "x=9; a=1");

    log->calls.clear();
    // Every occurrence of the name is removed, whatever its case, leaving " a=1; b=2".
    cookies = "cOOKIE: a=1; COOKIE:b=2";
    request_object_fetch(kUrl, {.cookies = &cookies, .update_cookies = false});
    EXPECT_EQ(log->calls_starting(R"(SetRequestHeader("Cookie")"),
              Calls{set_header("Cookie", " a=1; b=2")});
    EXPECT_EQ(cookies, " a=1; b=2");  // stored back, not merged
}

TEST_F(RequestObjectFetchTest, OmittedCookiesAreNeitherSentNorMerged) {
    log->response_headers = "Set-Cookie: a=1; path=/\r\nSet-Cookie: b = 2\r\n";
    CookieText received = "stale";
    // With no jar, received_cookies still gets the Set-Cookie values, attributes stripped but
    // spaces not trimmed, joined by "; ".
    request_object_fetch(kUrl, {.received_cookies = &received});
    EXPECT_TRUE(log->calls_starting(R"(SetRequestHeader("Cookie")").empty());
    EXPECT_EQ(received, "a=1; b = 2");
}

TEST_F(RequestObjectFetchTest, BodyBytesWinOverBodyText) {
    const struct {
        const char* name;
        std::string text;
        Bytes bytes;
        std::string sent;
    } cases[] = {
        {.name = "both", .text = "text", .bytes = {1, 0, 255}, .sent = "Send(bytes{1,0,255})"},
        {.name = "bytes only", .text = "", .bytes = {7}, .sent = "Send(bytes{7})"},
        {.name = "text only", .text = "a=1&b=2", .bytes = {}, .sent = R"(Send("a=1&b=2"))"},
        {.name = "neither", .text = "", .bytes = {}, .sent = R"(Send(""))"},
    };
    // Non-empty body_bytes are sent as a byte array even when body_text is set; with neither, an
    // empty string is sent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->calls.clear();
        request_object_fetch(kUrl, {.body_text = c.text, .body_bytes = c.bytes});
        EXPECT_EQ(log->calls_starting("Send("), Calls{c.sent});
    }
}

TEST_F(RequestObjectFetchTest, StatusTruncatedTowardZero) {
    const struct {
        Variant answer;
        int expected;
    } cases[] = {
        {Variant(404), 404},   {Variant(302.9), 302},      {Variant("500"), 500},
        {Variant("busy"), 0},  {Variant(std::nan("")), 0}, {Variant(1e12), 0},
        {Variant::empty(), 0},
    };
    // The answer is converted to a number and truncated toward zero: 302.9 gives 302 and "500"
    // gives 500. Text that is no number, NaN, a value outside int range such as 1e12, and an empty
    // variant all give 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.to_text());
        log->status = c.answer;
        // Starts at -7 so a result of 0 shows the status was written.
        int status = -7;
        request_object_fetch(kUrl, {.status = &status});
        EXPECT_EQ(status, c.expected);
    }
}

TEST_F(RequestObjectFetchTest, BodyThatIsNoByteArrayIsEmpty) {
    // With the canned body cleared, the fetch returns no bytes.
    log->body.clear();
    EXPECT_TRUE(request_object_fetch(kUrl).empty());
}

TEST_F(RequestObjectFetchTest, CreationFailureChangesNothing) {
    // With no registered class the request object cannot be created, and the fetch returns before
    // touching any output, unlike the empty-object case below.
    request_class.unregister();
    HeaderText headers = "a: 1";
    HeaderText response_headers = "kept";
    CookieText cookies = "Cookie: a = 1";
    CookieText received = "r=1";
    int status = 7;
    const Bytes body = request_object_fetch(kUrl, {.cookies = &cookies,
                                                   .received_cookies = &received,
                                                   .headers = &headers,
                                                   .response_headers = &response_headers,
                                                   .status = &status});
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(headers, "a: 1");
    EXPECT_EQ(response_headers, "kept");
    EXPECT_EQ(cookies, "Cookie: a = 1");
    EXPECT_EQ(received, "r=1");
    EXPECT_EQ(status, 7);
    EXPECT_EQ(log->instances, 0);
}

TEST_F(RequestObjectFetchTest, SuppliedEmptyObjectFailsEveryCall) {
    // A default-constructed object holds nothing, so every call on it fails; the fetch still
    // resets response headers and status and runs the cookie merge, which with no Set-Cookie
    // leaves the jar as it was.
    const AutomationObject empty;
    HeaderText response_headers = "old";
    CookieText cookies = "a=1";
    CookieText received = "stale";
    int status = 7;
    const Bytes body = request_object_fetch(kUrl, {.cookies = &cookies,
                                                   .received_cookies = &received,
                                                   .response_headers = &response_headers,
                                                   .status = &status,
                                                   .request_object = &empty});
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(response_headers, "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(received, "a=1");  // the merge still runs
    EXPECT_EQ(cookies, "a=1");
    // A supplied object, even an empty one, keeps the fetch from creating its own.
    EXPECT_EQ(log->instances, 0);
    EXPECT_TRUE(log->calls.empty());
}

TEST_F(RequestObjectFetchTest, SuppliedObjectIsReusedAndSurvives) {
    AutomationObject object;
    // Created through the recorder's prog id, so this is the one instance the log counts.
    ASSERT_TRUE(object.create(test::kRequestProgId));
    request_object_fetch(kUrl, {.no_redirect = true, .request_object = &object});
    // The second fetch passes -1, so it makes no SetTimeouts call on the reused object.
    request_object_fetch("http://v/", {.timeout_seconds = -1, .request_object = &object});
    EXPECT_EQ(log->instances, 1);
    EXPECT_EQ(log->calls_starting("Open("),
              (Calls{R"(Open("GET","http://u/a?b=1",False))", R"(Open("GET","http://v/",False))"}));
    // The fetch leaves the caller's object alive and usable afterwards.
    EXPECT_FALSE(object.is_empty());
    EXPECT_TRUE(object.call("Send", ""));
}

}  // namespace
}  // namespace brevora
