#include "text/url_encode.h"

#include <gtest/gtest.h>

#include "tests/support/gbk.h"

namespace brevora {
namespace {

struct Row {
    const char* name;
    Text text;
    bool keep_unreserved;
    bool as_utf8;
    Text expected;
};

TEST(UrlEncode, Table) {
    const Row rows[] = {
        {"empty", "", true, true, ""},
        {"empty, no options", "", false, false, ""},
        {"zhong as UTF-8", test::gbk("中"), true, true, "%E4%B8%AD"},
        {"zhong as GBK", test::gbk("中"), true, false, "%D6%D0"},
        {"address", "http://a.cn/p?x=1&y=2", true, true, "http%3A%2F%2Fa.cn%2Fp%3Fx%3D1%26y%3D2"},
        {"percent", "%", true, true, "%25"},
        {"tab", "\t", true, true, "%09"},
        {"letter escaped without keep_unreserved", "A", false, false, "%41"},
        {"digits and marks escaped without keep_unreserved", "9-.", false, true, "%39%2D%2E"},
        {"kept set", "AZaz09-.", true, false, "AZaz09-."},
        {"reserved marks and space", "_~*+ ", true, true, "%5F%7E%2A%2B%20"},
        {"low byte gets a leading zero", std::string("\x01", 1), true, false, "%01"},
        {"high bytes of GBK text", test::gbk("网址"), true, false, "%CD%F8%D6%B7"},
        // U+1F600 lies outside GBK; its GB18030 four-byte form still maps to it.
        {"emoji", test::gbk("\xF0\x9F\x98\x80"), true, true, "%F0%9F%98%80"},
        {"emoji bytes as they are", test::gbk("\xF0\x9F\x98\x80"), true, false, "%949%FC6"},
        // Malformed GBK: each bad sequence becomes U+FFFD, the rest is kept.
        {"invalid byte",
         "a\xFF"
         "b",
         true, true, "a%EF%BF%BDb"},
        {"lone lead byte at the end", "a\x81", true, true, "a%EF%BF%BD"},
        {"invalid bytes encoded raw without as_utf8", "a\xFF", true, false, "a%FF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(url_encode(row.text, row.keep_unreserved, row.as_utf8), row.expected);
    }
}

TEST(UrlEncode, OptionsDefaultToOff) {
    EXPECT_EQ(url_encode(test::gbk("A中")), "%41%D6%D0");
}

}  // namespace
}  // namespace brevora
