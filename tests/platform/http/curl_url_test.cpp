/*
 * Checks the string helpers the curl layer uses to build and read a request, with fixed inputs and
 * no network. These are choosing a proxy by scheme from a proxy list, percent-encoding URL bytes,
 * composing an http or https address, and turning raw header bytes into UTF-16 text. Tables run
 * through SCOPED_TRACE, so a failing row shows its input.
 */
#include <gtest/gtest.h>

#include "platform/http/curl_url.h"
#include "platform/http/header_text.h"

namespace brevora::curl {
namespace {

TEST(SelectProxyTest, PicksTheEntryForTheScheme) {
    // An expected empty string means no entry applies to that scheme, while nullopt marks lists
    // such as "http=" or "p:1;=" that hold an entry with no address.
    struct Row {
        const char* list;
        std::optional<std::string> for_http;
        std::optional<std::string> for_https;
    } rows[] = {
        {"", "", ""},
        {"p:8080", "p:8080", "p:8080"},
        {"http=p:1", "p:1", ""},
        {"https=s:2", "", "s:2"},
        {"HTTP=p:1", "p:1", ""},
        {"http=p:1;https=s:2", "p:1", "s:2"},
        {"  https=s:2 ;; all:3 http=p:1 ", "p:1", "s:2"},
        {"all:3;http=p:1", "p:1", "all:3"},
        {"a:1;b:2", "a:1", "a:1"},
        {"ftp=f:21", "", ""},
        {"socks=s:1080;http=p:1", "p:1", ""},
        {"http=", std::nullopt, std::nullopt},
        {"p:1;=", std::nullopt, std::nullopt},
    };
    // In "all:3;http=p:1" the http lookup takes the scheme-specific p:1 though all:3 comes first,
    // and https falls back to the first bare entry; "a:1;b:2" shows the first bare entry wins for
    // both.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        EXPECT_EQ(select_proxy(row.list, false), row.for_http);
        EXPECT_EQ(select_proxy(row.list, true), row.for_https);
    }
}

TEST(EncodeUrlBytesTest, EncodesOnlyBytesThatCannotGoRaw) {
    // Characters already legal in a URL, including an existing %20 escape, pass unchanged, so a
    // URL is never encoded twice.
    EXPECT_EQ(encode_url_bytes("http://h/a?b=c&d=%20#f"), "http://h/a?b=c&d=%20#f");
    // Each byte of a multi-byte sequence and the space become %XX with uppercase hex digits.
    EXPECT_EQ(encode_url_bytes("/\xE4\xB8\xAD x"), "/%E4%B8%AD%20x");
    EXPECT_EQ(encode_url_bytes("\xFF\x80"), "%FF%80");  // not UTF-8: still each byte
    EXPECT_EQ(encode_url_bytes(""), "");
}

TEST(ComposeHttpUrlTest, BuildsTheAddressOfARequest) {
    // An empty path becomes "/", a path without a leading slash gets one, and the port is always
    // written even when it is the scheme's default.
    EXPECT_EQ(compose_http_url(false, "h", 80, ""), "http://h:80/");
    EXPECT_EQ(compose_http_url(true, "h", 8443, "/a?b"), "https://h:8443/a?b");
    EXPECT_EQ(compose_http_url(false, "h", 81, "x"), "http://h:81/x");
    // An IPv6 literal is wrapped in brackets, and a host already in brackets is not wrapped again.
    EXPECT_EQ(compose_http_url(false, "::1", 80, "/"), "http://[::1]:80/");
    EXPECT_EQ(compose_http_url(false, "[::1]", 80, "/"), "http://[::1]:80/");
}

// Each line is decoded on its own, as UTF-8 when it is valid UTF-8 and otherwise by the fallback,
// so one block may mix both. A byte neither accepts becomes U+FFFD.
TEST(DecodeHeaderTextTest, ReadsEachLineInTheEncodingItIsIn) {
    struct Row {
        std::string bytes;
        std::u16string text;
    } rows[] = {
        {"Location: /a\r\n", u"Location: /a\r\n"},
        {"Location: /\xE4\xB8\xAD\xE6\x96\x87\r\n", u"Location: /\u4E2D\u6587\r\n"},
        {"Location: /\xD6\xD0\r\n", u"Location: /\u4E2D\r\n"},  // GBK
        {"A: \xE4\xB8\xAD\r\nB: \xD6\xD0\r\n", u"A: \u4E2D\r\nB: \u4E2D\r\n"},
        {"X: \xF0\x9F\x98\x80\r\n", u"X: \U0001F600\r\n"},
        // Not UTF-8 (a cut sequence, an overlong form): read as GBK, whose bytes they are.
        {"X: \xE4\xB8\r\n", u"X: \u6D93\r\n"},
        {"X: \xC0\xAF\r\n", u"X: \u8721\r\n"},
        {"X: \xFF\r\n", u"X: \uFFFD\r\n"},  // neither
        {"no line end", u"no line end"},
        {"", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(decode_header_text(row.bytes), row.text);
    }
    // header_lines drops the status line and keeps what follows, so a status line alone leaves
    // nothing.
    EXPECT_EQ(header_lines("HTTP/1.1 200 OK\r\nA: 1\r\n"), "A: 1\r\n");
    EXPECT_EQ(header_lines("HTTP/1.1 200 OK"), "");
}

}  // namespace
}  // namespace brevora::curl
