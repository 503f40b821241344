/*
 * Tests text_between, which finds the first left marker from start on and returns the bytes up to
 * the next right marker after that marker, or empty text when either marker is missing. The table
 * covers markers found only where a character begins, the "#引号" placeholder standing for a double
 * quote, optional case folding, and empty text or markers. An empty left marker makes the cut
 * begin at the start, while an empty right marker gives empty text.
 */
#include "text/text_between.h"

#include <gtest/gtest.h>

#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::gbk;

// expected is the text cut out, empty when either marker is not found.
struct BetweenCase {
    const char* name;
    std::string text;
    std::string left;
    std::string right;
    Position start;
    bool ignore_case;
    std::string expected;
};

TEST(TextBetween, CutsBetweenTheFirstLeftAndTheNextRight) {
    const std::string headers = "HTTP/1.1 302 Found\r\nLocation: http://a/b\r\nX: y\r\n";
    // "right not inside left" shows that the right search begins after the whole left marker, so
    // the "b" of "ab" is not taken. In "right missing after left" the only "c" lies before "a", so
    // the result is empty.
    const BetweenCase cases[] = {
        {.name = "location line",
         .text = headers,
         .left = "Location: ",
         .right = "\r\n",
         .start = 0,
         .ignore_case = false,
         .expected = "http://a/b"},
        {.name = "left missing",
         .text = "abc",
         .left = "x",
         .right = "c",
         .start = 0,
         .ignore_case = false,
         .expected = ""},
        {.name = "right missing after left",
         .text = "c-a-b",
         .left = "a",
         .right = "c",
         .start = 0,
         .ignore_case = false,
         .expected = ""},
        {.name = "touching markers",
         .text = "<>",
         .left = "<",
         .right = ">",
         .start = 0,
         .ignore_case = false,
         .expected = ""},
        {.name = "left twice, first wins",
         .text = "[a][b]",
         .left = "[",
         .right = "]",
         .start = 0,
         .ignore_case = false,
         .expected = "a"},
        {.name = "right not inside left",
         .text = "abXb",
         .left = "ab",
         .right = "b",
         .start = 0,
         .ignore_case = false,
         .expected = "X"},
        {.name = "placeholder is a quote",
         .text = R"({"url":"http://s/1"})",
         .left = gbk("#引号url#引号:#引号"),
         .right = gbk("#引号"),
         .start = 0,
         .ignore_case = false,
         .expected = "http://s/1"},
        {.name = "empty text",
         .text = "",
         .left = "a",
         .right = "b",
         .start = 0,
         .ignore_case = false,
         .expected = ""},
        {.name = "empty left",
         .text = "abc|",
         .left = "",
         .right = "|",
         .start = 0,
         .ignore_case = false,
         .expected = "abc"},
        {.name = "empty right",
         .text = "abc",
         .left = "a",
         .right = "",
         .start = 0,
         .ignore_case = false,
         .expected = ""},
        {.name = "marker across characters",
         .text = gbk("中文") + "|",
         .left = "\xD0\xCE",
         .right = "|",
         .start = 0,
         .ignore_case = false,
         .expected = ""},
        {.name = "ignore case",
         .text = "<A>x</a>",
         .left = "<a>",
         .right = "</A>",
         .start = 0,
         .ignore_case = true,
         .expected = "x"},
        {.name = "case matters by default",
         .text = "<A>x</a>",
         .left = "<a>",
         .right = "</a>",
         .start = 0,
         .ignore_case = false,
         .expected = ""},
        {.name = "start skips first",
         .text = "[a][b]",
         .left = "[",
         .right = "]",
         .start = 2,
         .ignore_case = false,
         .expected = "b"},
        {.name = "double-byte content",
         .text = "<" + gbk("短网址") + ">",
         .left = "<",
         .right = ">",
         .start = 0,
         .ignore_case = false,
         .expected = gbk("短网址")},
    };
    // Each case names itself through SCOPED_TRACE, so a failure shows which row broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.ignore_case), c.expected);
    }
}

}  // namespace
}  // namespace brevora
