#include "platform/charset/ascii.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace brevora {
namespace {

// Under any locale only ASCII bytes are letters, digits or blanks, and only A-Z fold: a
// byte of a UTF-8 character (0xC3 0x89, "É") or Latin-1's no-break space (0xA0) and
// next-line (0x85) are none of these, and stay as they are.
TEST(AsciiTest, OnlyAsciiBytesAreClassifiedOrFolded) {
    std::setlocale(LC_ALL, "");
    for (int byte = 0x80; byte <= 0xff; ++byte) {
        const char c = static_cast<char>(byte);
        SCOPED_TRACE(byte);
        EXPECT_FALSE(is_ascii_alphanumeric(c));
        EXPECT_FALSE(is_ascii_blank(c));
        EXPECT_EQ(ascii_lowercase(c), c);
    }
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(ascii_lowercase("HTTP://X.TEST/\xC3\x89\xC3\xA9"), "http://x.test/\xC3\x89\xC3\xA9");
    EXPECT_EQ(std::string(trim_ascii_blanks("\xA0 \t\r\n\v\fx y\f\v\n\r\t \x85")),
              "\xA0 \t\r\n\v\fx y\f\v\n\r\t \x85");
    EXPECT_EQ(trim_ascii_blanks(" \t\r\n\v\fx y\f\v\n\r\t "), "x y");
    EXPECT_EQ(trim_ascii_blanks(" \t "), "");
}

TEST(AsciiTest, ComparesWithoutCase) {
    struct Row {
        std::string_view text;
        std::string_view word;
        bool equal;
        bool starts;
        bool contains;
    };
    const Row rows[] = {
        {.text = "Content-Type",
         .word = "content-type",
         .equal = true,
         .starts = true,
         .contains = true},
        {.text = "Content-Type",
         .word = "CONTENT",
         .equal = false,
         .starts = true,
         .contains = true},
        {.text = "Content-Type", .word = "type", .equal = false, .starts = false, .contains = true},
        {.text = "ab", .word = "abc", .equal = false, .starts = false, .contains = false},
        {.text = "abc", .word = "", .equal = false, .starts = true, .contains = true},
        {.text = "", .word = "", .equal = true, .starts = true, .contains = true},
        {.text = "\xC3\x89",
         .word = "\xC3\xA9",
         .equal = false,
         .starts = false,
         .contains = false},  // É and é: not ASCII, not folded
        {.text = "[",
         .word = "{",
         .equal = false,
         .starts = false,
         .contains = false},  // 0x5B and 0x7B differ by 0x20 too
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + std::string(row.word));
        EXPECT_EQ(equal_ignoring_ascii_case(row.text, row.word), row.equal);
        EXPECT_EQ(starts_with_ignoring_ascii_case(row.text, row.word), row.starts);
        EXPECT_EQ(contains_ignoring_ascii_case(row.text, row.word), row.contains);
    }
}

}  // namespace
}  // namespace brevora
