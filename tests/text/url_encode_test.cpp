/*
 * Tests url_encode, which percent-encodes each byte as two uppercase hex digits. When
 * keep_unreserved is set, only ASCII letters, digits, "-" and "." pass through unchanged. With
 * as_utf8 the double-byte text is converted to UTF-8 before encoding, and without it the bytes are
 * encoded as they are. Both options default to off, so every byte is escaped, including letters.
 */
#include "text/url_encode.h"

#include <gtest/gtest.h>

#include "tests/support/gbk.h"

namespace brevora {
namespace {

// keep_unreserved and as_utf8 are passed straight to url_encode as its second and third arguments.
struct Row {
    const char* name;
    Text text;
    bool keep_unreserved;
    bool as_utf8;
    Text expected;
};

TEST(UrlEncode, Table) {
    // "_", "~", "*", "+" and space fall outside the kept set, and space becomes "%20", never "+".
    // A byte below 0x10 still gets two digits, as in "%01".
    const Row rows[] = {
        {.name = "empty", .text = "", .keep_unreserved = true, .as_utf8 = true, .expected = ""},
        {.name = "empty, no options",
         .text = "",
         .keep_unreserved = false,
         .as_utf8 = false,
         .expected = ""},
        {.name = "zhong as UTF-8",
         .text = test::gbk("中"),
         .keep_unreserved = true,
         .as_utf8 = true,
         .expected = "%E4%B8%AD"},
        {.name = "zhong as GBK",
         .text = test::gbk("中"),
         .keep_unreserved = true,
         .as_utf8 = false,
         .expected = "%D6%D0"},
        {.name = "address",
         .text = "http://a.cn/p?x=1&y=2",
         .keep_unreserved = true,
         .as_utf8 = true,
         .expected = "http%3A%2F%2Fa.cn%2Fp%3Fx%3D1%26y%3D2"},
        {.name = "percent",
         .text = "%",
         .keep_unreserved = true,
         .as_utf8 = true,
         .expected = "%25"},
        {.name = "tab", .text = "\t", .keep_unreserved = true, .as_utf8 = true, .expected = "%09"},
        {.name = "letter escaped without keep_unreserved",
         .text = "A",
         .keep_unreserved = false,
         .as_utf8 = false,
         .expected = "%41"},
        {.name = "digits and marks escaped without keep_unreserved",
         .text = "9-.",
         .keep_unreserved = false,
         .as_utf8 = true,
         .expected = "%39%2D%2E"},
        {.name = "kept set",
         .text = "AZaz09-.",
         .keep_unreserved = true,
         .as_utf8 = false,
         .expected = "AZaz09-."},
        {.name = "reserved marks and space",
         .text = "_~*+ ",
         .keep_unreserved = true,
         .as_utf8 = true,
         .expected = "%5F%7E%2A%2B%20"},
        {.name = "low byte gets a leading zero",
         .text = std::string("\x01", 1),
         .keep_unreserved = true,
         .as_utf8 = false,
         .expected = "%01"},
        {.name = "high bytes of GBK text",
         .text = test::gbk("网址"),
         .keep_unreserved = true,
         .as_utf8 = false,
         .expected = "%CD%F8%D6%B7"},
        // U+1F600 lies outside GBK; its GB18030 four-byte form still maps to it.
        {.name = "emoji",
         .text = test::gbk("\xF0\x9F\x98\x80"),
         .keep_unreserved = true,
         .as_utf8 = true,
         .expected = "%F0%9F%98%80"},
        {.name = "emoji bytes as they are",
         .text = test::gbk("\xF0\x9F\x98\x80"),
         .keep_unreserved = true,
         .as_utf8 = false,
         .expected = "%949%FC6"},
        // Malformed GBK: each bad sequence becomes U+FFFD, the rest is kept.
        {.name = "invalid byte",
         .text = "a\xFF"
                 "b",
         .keep_unreserved = true,
         .as_utf8 = true,
         .expected = "a%EF%BF%BDb"},
        {.name = "lone lead byte at the end",
         .text = "a\x81",
         .keep_unreserved = true,
         .as_utf8 = true,
         .expected = "a%EF%BF%BD"},
        {.name = "invalid bytes encoded raw without as_utf8",
         .text = "a\xFF",
         .keep_unreserved = true,
         .as_utf8 = false,
         .expected = "a%FF"},
    };
    // Each row is checked on its own with all three arguments spelled out.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(url_encode(row.text, row.keep_unreserved, row.as_utf8), row.expected);
    }
}

TEST(UrlEncode, OptionsDefaultToOff) {
    // "A" becomes "%41" and 中 keeps its two GBK bytes, which shows both options are off by
    // default.
    EXPECT_EQ(url_encode(test::gbk("A中")), "%41%D6%D0");
}

}  // namespace
}  // namespace brevora
