#include "text/text_primitives.h"

#include <gtest/gtest.h>

#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::gbk;

struct SearchCase {
    const char* name;
    std::string text;
    std::string needle;
    Position start;
    bool ignore_case;
    Position expected;
};

TEST(Search, FindsOnlyWhereACharacterBegins) {
    // 中 is D6 D0 and 文 is CE C4, so "\xD0\xCE" occurs only across their boundary.
    const SearchCase cases[] = {
        {"plain", "abcabc", "bc", 1, false, 2},
        {"from start", "abcabc", "bc", 3, false, 5},
        {"start below one", "abc", "a", -7, false, 1},
        {"start past end", "abc", "a", 4, false, -1},
        {"absent", "abc", "x", 1, false, -1},
        {"needle longer than text", "ab", "abc", 1, false, -1},
        {"empty needle", "abc", "", 3, false, 1},
        {"empty needle, start past end", "abc", "", 4, false, -1},
        {"empty text", "", "", 1, false, -1},
        {"across two characters", gbk("中文"), "\xD0\xCE", 1, false, -1},
        {"after a double-byte character", gbk("中a"), "a", 1, false, 3},
        {"trail byte that equals ASCII", gbk("\xE8\x8A\x82") + "@", "@", 1, false, 3},
        {"lone lead byte at the end", "a\xB0", "\xB0", 1, false, -1},
        {"case differs", "xCookie:", "cookie:", 1, false, -1},
        {"ignore case", "xCookie:", "cOOKIE:", 1, true, 2},
        {"ignore case skips double-byte", gbk("中文") + "A", "a", 1, true, 5},
        {"full-width letters not folded", gbk("Ａ"), gbk("ａ"), 1, true, -1},
        // 亐 is 81 6A: its trail byte is a "j" that must not be found.
        {"ignore case, folded hit inside a character", "\x81\x6AJ", "j", 1, true, 3},
        {"ignore case, needle starts with no letter", "a-B-b", "-b", 3, true, 4},
        {"ignore case, '@' is no 'a'", "@`Aa", "a", 1, true, 3},
        {"ignore case, lone lead byte at the end", "a\xB0", "\xB0", 1, true, -1},
        {"ignore case, start inside a character steps from there", gbk("中文") + "X", "x", 2, true,
         -1},
        {"start inside a character steps from there", gbk("中中"), "\xD0\xD6", 2, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search(c.text, c.needle, c.start, c.ignore_case), c.expected);
    }
}

TEST(Search, LongTextWithManyFalseHitsInsideCharacters) {
    // Every "\xD0\xCE" here straddles two characters; the real one is at the very end.
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        text += gbk("中文");
    }
    text += "\xD0\xCE";
    EXPECT_EQ(search(text, "\xD0\xCE"), static_cast<Position>(text.size()) - 1);
}

TEST(ReplaceAll, LeftToRightWithoutOverlap) {
    EXPECT_EQ(replace_all("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(replace_all("Cookie: a=1; cookie:b", "cookie:", "", true), " a=1; b");
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
    EXPECT_EQ(replace_all(gbk("中文"), "\xD0\xCE", "x"), gbk("中文"));
}

TEST(Split, KeepsInnerEmptyItemsButNoTrailingOne) {
    using Items = std::vector<std::string_view>;
    EXPECT_EQ(split("", "\r\n"), Items{});
    EXPECT_EQ(split("a\r\nb", "\r\n"), (Items{"a", "b"}));
    EXPECT_EQ(split("a\r\nb\r\n", "\r\n"), (Items{"a", "b"}));
    EXPECT_EQ(split("\r\na\r\n\r\nb", "\r\n"), (Items{"", "a", "", "b"}));
    EXPECT_EQ(split("\r\n", "\r\n"), (Items{""}));
    EXPECT_EQ(split("a;b", ""), (Items{"a;b"}));
}

TEST(Trim, OnlySpacesAndFullWidthSpaces) {
    const std::string full = "\xA1\xA1";
    EXPECT_EQ(trim("  a b  "), "a b");
    EXPECT_EQ(trim(full + " a" + full), "a");
    EXPECT_EQ(trim("\ta\r\n"), "\ta\r\n");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(remove_spaces("a = 1;" + full + "b"), "a=1;b");
}

TEST(Parts, CountBytes) {
    EXPECT_EQ(left_part("abc", 2), "ab");
    EXPECT_EQ(left_part("abc", 9), "abc");
    EXPECT_EQ(left_part("abc", -1), "");
    EXPECT_EQ(right_part("abc", 2), "bc");
    EXPECT_EQ(right_part("abc", 0), "");
    EXPECT_EQ(middle_part("abcd", 2, 2), "bc");
    EXPECT_EQ(middle_part("abcd", 2), "bcd");
    EXPECT_EQ(middle_part("abcd", 0, 2), "");
    EXPECT_EQ(middle_part("abcd", 5, 2), "");
    EXPECT_EQ(middle_part("abcd", 2, -1), "");
    EXPECT_EQ(left_part(gbk("中"), 1), "\xD6");
}

}  // namespace
}  // namespace brevora
