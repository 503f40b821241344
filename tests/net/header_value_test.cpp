#include "net/header_value.h"

#include <gtest/gtest.h>

#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::gbk;

TEST(TextAfterLast, RestAfterTheLastOccurrence) {
    const struct {
        const char* name;
        std::string text;
        std::string marker;
        Position start;
        bool ignore_case;
        std::string expected;
    } cases[] = {
        {"last of several", "a: b: c", ": ", -1, false, "c"},
        {"single", "Location: http://x/", "Location: ", -1, false, "http://x/"},
        {"absent", "abc", "x", -1, false, ""},
        {"marker at the end", "abc:", ":", -1, false, ""},
        {"overlapping occurrences", "aaab", "aa", -1, false, "b"},
        {"case differs", "xAbyaB", "ab", -1, false, ""},
        {"case ignored", "xAbyaBz", "ab", -1, true, "z"},
        {"start limits the match's end", "a:b:c", ":", 3, false, "b:c"},
        {"match must fit before start", "a::b", "::", 2, false, ""},
        {"start zero means the end", "a:b:c", ":", 0, false, "c"},
        {"start past the end", "a:b:c", ":", 99, false, "c"},
        {"empty marker", "abc", "", -1, false, ""},
        {"empty text", "", ":", -1, false, ""},
        {"never inside a double-byte character", gbk("中") + "\xD0\xCE" + "x", "\xD0", -1, false,
         "\xCEx"},
        {"inside a character only", gbk("中文"), "\xD0", -1, false, ""},
        {"after double-byte text", gbk("名: 值: 中"), ": ", -1, false, gbk("中")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_after_last(c.text, c.marker, c.start, c.ignore_case), c.expected);
    }
}

TEST(HeaderValue, ValueOfTheFirstLineStartingWithTheName) {
    const struct {
        const char* name;
        std::string headers;
        std::string header_name;
        std::string expected;
    } cases[] = {
        {"plain", "A: 1\r\nConnection: keep-alive\r\nB: 2", "Connection", "keep-alive"},
        {"first line only", "Connection: close\r\nConnection: keep-alive", "Connection", "close"},
        {"a longer name hides later lines", "Connection-Id: 1\r\nConnection: keep-alive",
         "Connection", ""},
        {"case-sensitive name", "connection: keep-alive", "Connection", ""},
        {"last marker on the line", "X: a X: b", "X", "b"},
        {"no space after the colon", "Connection:keep-alive", "Connection", ""},
        {"value kept untrimmed", "A:  1 ", "A", " 1 "},
        {"absent", "A: 1", "B", ""},
        {"empty headers", "", "A", ""},
        {"status line first", "HTTP/1.1 302 Found\r\nLocation: /x\r\n", "Location", "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(header_value(c.headers, c.header_name), c.expected);
    }
}

}  // namespace
}  // namespace brevora
