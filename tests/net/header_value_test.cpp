/*
 * Table tests for two text helpers. text_after_last returns what follows the last match of a
 * marker, optionally ignoring case, and never matches on a byte that sits inside a GBK double-byte
 * character. header_value takes the first header line that begins with a name and returns what
 * follows the last ": " on that line. Each row runs under SCOPED_TRACE, so a failure names its
 * row.
 */
#include "net/header_value.h"

#include <gtest/gtest.h>

#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::gbk;

// Overlapping matches count, so the last match of "aa" in "aaab" starts at index 1 and leaves "b".
// The match that counts is the last one that lies wholly before `start`, and the text returned
// still runs to the end of the input, not to `start`.
TEST(TextAfterLast, RestAfterTheLastOccurrence) {
    const struct {
        const char* name;
        std::string text;
        std::string marker;
        // -1, 0 and any value past the end all search the whole text. In "a:b:c" a start of 3
        // admits the ':' at index 1 (it ends at 2) but not the one at index 3 (it ends at 4),
        // which gives "b:c".
        Position start;
        // With this set, "ab" matches "aB" in "xAbyaBz", so the rest after the last match is "z".
        // Without it, neither mixed-case spelling matches and the result is empty.
        bool ignore_case;
        // In the GBK rows, a byte that occurs only as the second half of a double-byte character
        // is never a match, so a text holding nothing else gives an empty result.
        std::string expected;
    } cases[] = {
        {.name = "last of several",
         .text = "a: b: c",
         .marker = ": ",
         .start = -1,
         .ignore_case = false,
         .expected = "c"},
        {.name = "single",
         .text = "Location: http://x/",
         .marker = "Location: ",
         .start = -1,
         .ignore_case = false,
         .expected = "http://x/"},
        {.name = "absent",
         .text = "abc",
         .marker = "x",
         .start = -1,
         .ignore_case = false,
         .expected = ""},
        {.name = "marker at the end",
         .text = "abc:",
         .marker = ":",
         .start = -1,
         .ignore_case = false,
         .expected = ""},
        {.name = "overlapping occurrences",
         .text = "aaab",
         .marker = "aa",
         .start = -1,
         .ignore_case = false,
         .expected = "b"},
        {.name = "case differs",
         .text = "xAbyaB",
         .marker = "ab",
         .start = -1,
         .ignore_case = false,
         .expected = ""},
        {.name = "case ignored",
         .text = "xAbyaBz",
         .marker = "ab",
         .start = -1,
         .ignore_case = true,
         .expected = "z"},
        {.name = "start limits the match's end",
         .text = "a:b:c",
         .marker = ":",
         .start = 3,
         .ignore_case = false,
         .expected = "b:c"},
        {.name = "match must fit before start",
         .text = "a::b",
         .marker = "::",
         .start = 2,
         .ignore_case = false,
         .expected = ""},
        {.name = "start zero means the end",
         .text = "a:b:c",
         .marker = ":",
         .start = 0,
         .ignore_case = false,
         .expected = "c"},
        {.name = "start past the end",
         .text = "a:b:c",
         .marker = ":",
         .start = 99,
         .ignore_case = false,
         .expected = "c"},
        {.name = "empty marker",
         .text = "abc",
         .marker = "",
         .start = -1,
         .ignore_case = false,
         .expected = ""},
        {.name = "empty text",
         .text = "",
         .marker = ":",
         .start = -1,
         .ignore_case = false,
         .expected = ""},
        {.name = "never inside a double-byte character",
         .text = gbk("中") + "\xD0\xCE" + "x",
         .marker = "\xD0",
         .start = -1,
         .ignore_case = false,
         .expected = "\xCEx"},
        {.name = "inside a character only",
         .text = gbk("中文"),
         .marker = "\xD0",
         .start = -1,
         .ignore_case = false,
         .expected = ""},
        {.name = "after double-byte text",
         .text = gbk("名: 值: 中"),
         .marker = ": ",
         .start = -1,
         .ignore_case = false,
         .expected = gbk("中")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An absent marker, an empty marker, an empty text and a marker at the very end all give
        // the same empty string, so a caller cannot tell a miss from an empty rest.
        EXPECT_EQ(text_after_last(c.text, c.marker, c.start, c.ignore_case), c.expected);
    }
}

// A line counts as the header if it merely starts with the name, case-sensitively. So
// "Connection-Id: 1" is taken as the first line, its value "1" has no ": " after "Connection", and
// the real line below it is never reached. The value is what follows the last ": " on that line,
// kept untrimmed ("A:  1 " gives " 1 "). A line with no ": " gives an empty result. A status line
// is skipped because it does not start with the name.
TEST(HeaderValue, ValueOfTheFirstLineStartingWithTheName) {
    const struct {
        const char* name;
        std::string headers;
        std::string header_name;
        std::string expected;
    } cases[] = {
        {.name = "plain",
         .headers = "A: 1\r\nConnection: keep-alive\r\nB: 2",
         .header_name = "Connection",
         .expected = "keep-alive"},
        {.name = "first line only",
         .headers = "Connection: close\r\nConnection: keep-alive",
         .header_name = "Connection",
         .expected = "close"},
        {.name = "a longer name hides later lines",
         .headers = "Connection-Id: 1\r\nConnection: keep-alive",
         .header_name = "Connection",
         .expected = ""},
        {.name = "case-sensitive name",
         .headers = "connection: keep-alive",
         .header_name = "Connection",
         .expected = ""},
        {.name = "last marker on the line",
         .headers = "X: a X: b",
         .header_name = "X",
         .expected = "b"},
        {.name = "no space after the colon",
         .headers = "Connection:keep-alive",
         .header_name = "Connection",
         .expected = ""},
        {.name = "value kept untrimmed",
         .headers = "A:  1 ",
         .header_name = "A",
         .expected = " 1 "},
        {.name = "absent", .headers = "A: 1", .header_name = "B", .expected = ""},
        {.name = "empty headers", .headers = "", .header_name = "A", .expected = ""},
        {.name = "status line first",
         .headers = "HTTP/1.1 302 Found\r\nLocation: /x\r\n",
         .header_name = "Location",
         .expected = "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As with text_after_last, an empty result stands for a missing header, a line without ":
        // " and an empty header block alike.
        EXPECT_EQ(header_value(c.headers, c.header_name), c.expected);
    }
}

}  // namespace
}  // namespace brevora
