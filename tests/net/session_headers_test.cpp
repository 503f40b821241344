/*
 * Checks two helpers that need no network. session_request_headers builds the request header text
 * from the caller's lines, a method number, a cookie jar and two flags. status_text_of takes the
 * code and reason out of a raw response head. Each table row gives the inputs and the exact text
 * expected. Any change to the order of the defaults, the line separators or cookie handling
 * therefore shows up as a string mismatch.
 */
#include <gtest/gtest.h>

#include "net/session_fetch.h"

namespace brevora {
namespace {

// Each constant is one whole header line with no line break; the cases join them with lines() in
// the order the builder emits them.
constexpr const char* kAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
constexpr const char* kAccept = "Accept: text/html, application/xhtml+xml, */*";
constexpr const char* kEncoding = "Accept-Encoding: gbk, GB2312";
constexpr const char* kLanguage = "Accept-Language: zh-cn";
constexpr const char* kForm = "Content-Type: application/x-www-form-urlencoded";
constexpr const char* kCache = "Cache-Control: no-cache";

std::string lines(std::initializer_list<std::string_view> items) {
    std::string text;
    for (std::string_view item : items) {
        // CRLF goes between items and never after the last one, so {"A", "B"} gives "A\r\nB" and
        // an empty list gives "".
        text += text.empty() ? "" : "\r\n";
        text += item;
    }
    return text;
}

TEST(SessionRequestHeaders, BuildsTheTextTheExchangeSends) {
    struct Case {
        const char* name;
        std::string headers;
        int method;
        std::string cookies;
        bool add_defaults;
        bool normalise;
        std::string expected;
    };
    // The defaults for any method other than POST; the form Content-Type line appears only for
    // method 1, and sits between Accept-Language and Cache-Control.
    const std::string defaults = lines({kAgent, kAccept, kEncoding, kLanguage, kCache});
    // With normalisation on, the caller's lines come first with their names recapitalised, so
    // content-type becomes Content-Type. A default is left out whenever its name occurs anywhere
    // in the caller's text, in any case, so X-Accept also drops the Accept default. Connection:
    // keep-alive is removed only when a CRLF follows it.
    const Case cases[] = {
        {.name = "defaults for a GET",
         .headers = "",
         .method = 0,
         .cookies = "",
         .add_defaults = true,
         .normalise = true,
         .expected = defaults},
        {.name = "POST adds the form type",
         .headers = "",
         .method = 1,
         .cookies = "",
         .add_defaults = true,
         .normalise = true,
         .expected = lines({kAgent, kAccept, kEncoding, kLanguage, kForm, kCache})},
        {.name = "PUT adds none",
         .headers = "",
         .method = 3,
         .cookies = "",
         .add_defaults = true,
         .normalise = true,
         .expected = defaults},
        {.name = "out-of-range method is no POST",
         .headers = "",
         .method = 9,
         .cookies = "",
         .add_defaults = true,
         .normalise = true,
         .expected = defaults},
        {.name = "caller's content type in any case",
         .headers = "content-type:x",
         .method = 1,
         .cookies = "",
         .add_defaults = false,
         .normalise = true,
         .expected = "Content-Type:x"},
        {.name = "lower-case accept suppresses the default",
         .headers = "accept: x",
         .method = 0,
         .cookies = "",
         .add_defaults = true,
         .normalise = true,
         .expected = lines({"Accept: x", kAgent, kEncoding, kLanguage, kCache})},
        {.name = "probe matches inside a longer name",
         .headers = "X-Accept: y",
         .method = 0,
         .cookies = "",
         .add_defaults = true,
         .normalise = true,
         .expected = lines({"X-Accept: y", kAgent, kEncoding, kLanguage, kCache})},
        {.name = "cookie line from the jar",
         .headers = "",
         .method = 0,
         .cookies = "a=1; b=2",
         .add_defaults = false,
         .normalise = true,
         .expected = "\r\nCookie: a=1; b=2\r\n"},
        {.name = "jar that names the header",
         .headers = "X: 1",
         .method = 0,
         .cookies = "Cookie: a=1",
         .add_defaults = false,
         .normalise = true,
         .expected = "X: 1\r\nCookie: a=1\r\n"},
        {.name = "caller's cookie line wins",
         .headers = "cookie: z",
         .method = 0,
         .cookies = "a=1",
         .add_defaults = false,
         .normalise = true,
         .expected = "Cookie: z"},
        {.name = "unnormalised text keeps its trailing break",
         .headers = "X: 1",
         .method = 0,
         .cookies = "a=1",
         .add_defaults = true,
         .normalise = false,
         .expected = "X: 1\r\n" + defaults + "\r\n\r\nCookie: a=1\r\n"},
        {.name = "keep-alive in the middle is dropped",
         .headers = "Connection: keep-alive\r\nX: 1",
         .method = 0,
         .cookies = "",
         .add_defaults = false,
         .normalise = true,
         .expected = "X: 1"},
        {.name = "keep-alive as the last line stays",
         .headers = "X: 1\r\nConnection: keep-alive",
         .method = 0,
         .cookies = "",
         .add_defaults = false,
         .normalise = true,
         .expected = "X: 1\r\nConnection: keep-alive"},
        {.name = "other connection values stay",
         .headers = "Connection: close\r\nX: 1",
         .method = 0,
         .cookies = "",
         .add_defaults = false,
         .normalise = true,
         .expected = "Connection: close\r\nX: 1"},
        {.name = "nothing at all",
         .headers = "",
         .method = 0,
         .cookies = "",
         .add_defaults = false,
         .normalise = true,
         .expected = ""},
        {.name = "unnormalised defaults keep their trailing break",
         .headers = "",
         .method = 1,
         .cookies = "",
         .add_defaults = true,
         .normalise = false,
         .expected = lines({kAgent, kAccept, kEncoding, kLanguage, kForm, kCache}) + "\r\n"},
    };
    // Cookie rows: the jar becomes one line with a CRLF before and after it, a jar that already
    // starts with "Cookie: " is not prefixed again, and a Cookie line from the caller replaces the
    // jar. With normalisation off, each block keeps a trailing CRLF, so "X: 1" with defaults and
    // jar a=1 gives "X: 1\r\n", the defaults, then "\r\n\r\nCookie: a=1\r\n".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            session_request_headers(c.headers, c.method, c.cookies, c.add_defaults, c.normalise),
            c.expected);
    }
}

TEST(StatusTextOf, TakesCodeAndReasonFromTheStatusLine) {
    // The result is the text after the protocol token up to the first CRLF: "HTTP/1.1 200
    // OK\r\n..." gives "200 OK".
    EXPECT_EQ(status_text_of("HTTP/1.1 200 OK\r\nServer: x\r\n\r\n"), "200 OK");
    EXPECT_EQ(status_text_of("HTTP/1.1 302 Found\r\n"), "302 Found");
    // A status line without its CRLF gives empty text, so a cut-off head yields no status.
    EXPECT_EQ(status_text_of("HTTP/1.1 200 OK"), "");
    EXPECT_EQ(status_text_of(""), "");
}

}  // namespace
}  // namespace brevora
