/*
 * Tests the byte-level text helpers. search returns a 1-based byte position or -1, and it accepts
 * a hit only where a character of the double-byte text begins, so trail and lead bytes of
 * neighbouring characters never form a false hit. Case folding touches ASCII letters only.
 * replace_all and split build on the same rules. trim, remove_spaces and the part functions count
 * plain bytes, the last of them even when a cut splits a character.
 */
#include "text/text_primitives.h"

#include <gtest/gtest.h>

#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::gbk;

// start and expected are 1-based byte positions; expected is -1 when nothing is found.
struct SearchCase {
    const char* name;
    std::string text;
    std::string needle;
    Position start;
    bool ignore_case;
    Position expected;
};

// A start below one is read as 1, and a start past the end finds nothing. An empty needle answers
// 1 whatever the start, unless the start is past the end or the text is empty.
TEST(Search, FindsOnlyWhereACharacterBegins) {
    // 中 is D6 D0 and 文 is CE C4, so "\xD0\xCE" occurs only across their boundary.
    const SearchCase cases[] = {
        {.name = "plain",
         .text = "abcabc",
         .needle = "bc",
         .start = 1,
         .ignore_case = false,
         .expected = 2},
        {.name = "from start",
         .text = "abcabc",
         .needle = "bc",
         .start = 3,
         .ignore_case = false,
         .expected = 5},
        {.name = "start below one",
         .text = "abc",
         .needle = "a",
         .start = -7,
         .ignore_case = false,
         .expected = 1},
        {.name = "start past end",
         .text = "abc",
         .needle = "a",
         .start = 4,
         .ignore_case = false,
         .expected = -1},
        {.name = "absent",
         .text = "abc",
         .needle = "x",
         .start = 1,
         .ignore_case = false,
         .expected = -1},
        {.name = "needle longer than text",
         .text = "ab",
         .needle = "abc",
         .start = 1,
         .ignore_case = false,
         .expected = -1},
        {.name = "empty needle",
         .text = "abc",
         .needle = "",
         .start = 3,
         .ignore_case = false,
         .expected = 1},
        {.name = "empty needle, start past end",
         .text = "abc",
         .needle = "",
         .start = 4,
         .ignore_case = false,
         .expected = -1},
        {.name = "empty text",
         .text = "",
         .needle = "",
         .start = 1,
         .ignore_case = false,
         .expected = -1},
        {.name = "across two characters",
         .text = gbk("中文"),
         .needle = "\xD0\xCE",
         .start = 1,
         .ignore_case = false,
         .expected = -1},
        {.name = "after a double-byte character",
         .text = gbk("中a"),
         .needle = "a",
         .start = 1,
         .ignore_case = false,
         .expected = 3},
        {.name = "trail byte that equals ASCII",
         .text = gbk("\xE8\x8A\x82") + "@",
         .needle = "@",
         .start = 1,
         .ignore_case = false,
         .expected = 3},
        {.name = "lone lead byte at the end",
         .text = "a\xB0",
         .needle = "\xB0",
         .start = 1,
         .ignore_case = false,
         .expected = -1},
        {.name = "case differs",
         .text = "xCookie:",
         .needle = "cookie:",
         .start = 1,
         .ignore_case = false,
         .expected = -1},
        {.name = "ignore case",
         .text = "xCookie:",
         .needle = "cOOKIE:",
         .start = 1,
         .ignore_case = true,
         .expected = 2},
        {.name = "ignore case skips double-byte",
         .text = gbk("中文") + "A",
         .needle = "a",
         .start = 1,
         .ignore_case = true,
         .expected = 5},
        {.name = "full-width letters not folded",
         .text = gbk("Ａ"),
         .needle = gbk("ａ"),
         .start = 1,
         .ignore_case = true,
         .expected = -1},
        // 亐 is 81 6A: its trail byte is a "j" that must not be found.
        {.name = "ignore case, folded hit inside a character",
         .text = "\x81\x6AJ",
         .needle = "j",
         .start = 1,
         .ignore_case = true,
         .expected = 3},
        {.name = "ignore case, needle starts with no letter",
         .text = "a-B-b",
         .needle = "-b",
         .start = 3,
         .ignore_case = true,
         .expected = 4},
        {.name = "ignore case, '@' is no 'a'",
         .text = "@`Aa",
         .needle = "a",
         .start = 1,
         .ignore_case = true,
         .expected = 3},
        {.name = "ignore case, lone lead byte at the end",
         .text = "a\xB0",
         .needle = "\xB0",
         .start = 1,
         .ignore_case = true,
         .expected = -1},
        {.name = "ignore case, start inside a character steps from there",
         .text = gbk("中文") + "X",
         .needle = "x",
         .start = 2,
         .ignore_case = true,
         .expected = -1},
        {.name = "start inside a character steps from there",
         .text = gbk("中中"),
         .needle = "\xD0\xD6",
         .start = 2,
         .ignore_case = false,
         .expected = 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search(c.text, c.needle, c.start, c.ignore_case), c.expected);
    }
}

TEST(Search, LongTextWithManyFalseHitsInsideCharacters) {
    // Every "\xD0\xCE" here straddles two characters; the real one is at the very end.
    std::string text;
    // Each repetition adds one more straddling false hit that the search has to step past.
    for (int i = 0; i < 10000; ++i) {
        text += gbk("中文");
    }
    text += "\xD0\xCE";
    // The last two bytes form one real character starting at 1-based position size - 1.
    EXPECT_EQ(search(text, "\xD0\xCE"), static_cast<Position>(text.size()) - 1);
}

TEST(ReplaceAll, LeftToRightWithoutOverlap) {
    // Matching resumes after each replaced piece, so "aaaa" gives two replacements, not three. The
    // fourth argument folds case. An empty needle, or one that straddles characters, leaves the
    // text as it is.
    EXPECT_EQ(replace_all("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(replace_all("Cookie: a=1; cookie:b", "cookie:", "", true), " a=1; b");
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
    EXPECT_EQ(replace_all(gbk("中文"), "\xD0\xCE", "x"), gbk("中文"));
}

TEST(Split, KeepsInnerEmptyItemsButNoTrailingOne) {
    using Items = std::vector<std::string_view>;
    // A trailing separator adds no empty item, but leading and inner ones do. An empty separator
    // returns the whole text as a single item.
    EXPECT_EQ(split("", "\r\n"), Items{});
    EXPECT_EQ(split("a\r\nb", "\r\n"), (Items{"a", "b"}));
    EXPECT_EQ(split("a\r\nb\r\n", "\r\n"), (Items{"a", "b"}));
    EXPECT_EQ(split("\r\na\r\n\r\nb", "\r\n"), (Items{"", "a", "", "b"}));
    EXPECT_EQ(split("\r\n", "\r\n"), (Items{""}));
    EXPECT_EQ(split("a;b", ""), (Items{"a;b"}));
}

TEST(Trim, OnlySpacesAndFullWidthSpaces) {
    // The test treats these two bytes as the full-width space that trim and remove_spaces remove
    // along with ASCII spaces.
    const std::string full = "\xA1\xA1";
    EXPECT_EQ(trim("  a b  "), "a b");
    EXPECT_EQ(trim(full + " a" + full), "a");
    // Tabs, carriage returns and line feeds are not spaces here and stay.
    EXPECT_EQ(trim("\ta\r\n"), "\ta\r\n");
    EXPECT_EQ(trim("   "), "");
    // remove_spaces drops every space of either kind anywhere in the text, not only at the ends.
    EXPECT_EQ(remove_spaces("a = 1;" + full + "b"), "a=1;b");
}

TEST(Parts, CountBytes) {
    // Lengths count bytes. A length past the end is clamped, and a negative one gives empty text.
    EXPECT_EQ(left_part("abc", 2), "ab");
    EXPECT_EQ(left_part("abc", 9), "abc");
    EXPECT_EQ(left_part("abc", -1), "");
    EXPECT_EQ(right_part("abc", 2), "bc");
    EXPECT_EQ(right_part("abc", 0), "");
    // middle_part starts at a 1-based byte and runs to the end when no length is given. A start of
    // 0 or past the end, or a negative length, gives "".
    EXPECT_EQ(middle_part("abcd", 2, 2), "bc");
    EXPECT_EQ(middle_part("abcd", 2), "bcd");
    EXPECT_EQ(middle_part("abcd", 0, 2), "");
    EXPECT_EQ(middle_part("abcd", 5, 2), "");
    EXPECT_EQ(middle_part("abcd", 2, -1), "");
    // Cutting inside 中 returns its lead byte alone.
    EXPECT_EQ(left_part(gbk("中"), 1), "\xD6");
}

}  // namespace
}  // namespace brevora
