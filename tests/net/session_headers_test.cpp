#include <gtest/gtest.h>

#include "net/session_fetch.h"

namespace brevora {
namespace {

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
    const std::string defaults = lines({kAgent, kAccept, kEncoding, kLanguage, kCache});
    const Case cases[] = {
        {"defaults for a GET", "", 0, "", true, true, defaults},
        {"POST adds the form type", "", 1, "", true, true,
         lines({kAgent, kAccept, kEncoding, kLanguage, kForm, kCache})},
        {"PUT adds none", "", 3, "", true, true, defaults},
        {"out-of-range method is no POST", "", 9, "", true, true, defaults},
        {"caller's content type in any case", "content-type:x", 1, "", false, true,
         "Content-Type:x"},
        {"lower-case accept suppresses the default", "accept: x", 0, "", true, true,
         lines({"Accept: x", kAgent, kEncoding, kLanguage, kCache})},
        {"probe matches inside a longer name", "X-Accept: y", 0, "", true, true,
         lines({"X-Accept: y", kAgent, kEncoding, kLanguage, kCache})},
        {"cookie line from the jar", "", 0, "a=1; b=2", false, true, "\r\nCookie: a=1; b=2\r\n"},
        {"jar that names the header", "X: 1", 0, "Cookie: a=1", false, true,
         "X: 1\r\nCookie: a=1\r\n"},
        {"caller's cookie line wins", "cookie: z", 0, "a=1", false, true, "Cookie: z"},
        {"unnormalised text keeps its trailing break", "X: 1", 0, "a=1", true, false,
         "X: 1\r\n" + defaults + "\r\n\r\nCookie: a=1\r\n"},
        {"keep-alive in the middle is dropped", "Connection: keep-alive\r\nX: 1", 0, "", false,
         true, "X: 1"},
        {"keep-alive as the last line stays", "X: 1\r\nConnection: keep-alive", 0, "", false, true,
         "X: 1\r\nConnection: keep-alive"},
        {"other connection values stay", "Connection: close\r\nX: 1", 0, "", false, true,
         "Connection: close\r\nX: 1"},
        {"nothing at all", "", 0, "", false, true, ""},
        {"unnormalised defaults keep their trailing break", "", 1, "", true, false,
         lines({kAgent, kAccept, kEncoding, kLanguage, kForm, kCache}) + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            session_request_headers(c.headers, c.method, c.cookies, c.add_defaults, c.normalise),
            c.expected);
    }
}

TEST(StatusTextOf, TakesCodeAndReasonFromTheStatusLine) {
    EXPECT_EQ(status_text_of("HTTP/1.1 200 OK\r\nServer: x\r\n\r\n"), "200 OK");
    EXPECT_EQ(status_text_of("HTTP/1.1 302 Found\r\n"), "302 Found");
    EXPECT_EQ(status_text_of("HTTP/1.1 200 OK"), "");
    EXPECT_EQ(status_text_of(""), "");
}

}  // namespace
}  // namespace brevora
