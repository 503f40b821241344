/*
 * Tests the UTF-16 and UTF-8 conversions: the lenient pair, which writes a lone surrogate as "?"
 * and reads a bad byte as U+FFFD, and strict_utf8_to_unicode, which refuses cut, overlong or
 * surrogate sequences and keeps or drops a leading byte order mark as asked.
 */
#include "platform/charset/unicode.h"

#include <gtest/gtest.h>

namespace brevora {
namespace {

TEST(UnicodeTest, ConvertsBothWays) {
    EXPECT_EQ(unicode_to_utf8(u"a\u4E2D\U0001F600"), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8_to_unicode("a\xE4\xB8\xAD\xF0\x9F\x98\x80"), u"a\u4E2D\U0001F600");
    EXPECT_EQ(unicode_to_utf8(std::u16string(1, char16_t(0xD800))), "?");
    EXPECT_EQ(utf8_to_unicode("a\xFF"), u"a\uFFFD");
    // ASCII only, the edges of the short way included.
    EXPECT_EQ(unicode_to_utf8(u""), "");
    // U+0000 and U+007F are the two ends of the ASCII-only path; the explicit length 4 makes the
    // NUL part of both strings.
    EXPECT_EQ(unicode_to_utf8(std::u16string(u"\0 ~\x7F", 4)), std::string("\0 ~\x7F", 4));
    // A single 0x80 after an ASCII run leaves that path and is written as the two bytes C2 80.
    EXPECT_EQ(unicode_to_utf8(u"http://x/\x80"), "http://x/\xC2\x80");
}

TEST(UnicodeTest, StrictDecodingRefusesInvalidBytesAndKeepsOrDropsTheMark) {
    struct Row {
        const char* bytes;
        ByteOrderMark mark;
        // nullopt marks input the strict decoder refuses; empty input is valid and gives an empty
        // string, not nullopt.
        std::optional<std::u16string> text;
    } rows[] = {
        {"", ByteOrderMark::keep, u""},
        {"a\xE4\xB8\xAD", ByteOrderMark::drop, u"a\u4E2D"},
        {"\xEF\xBB\xBFx", ByteOrderMark::keep, u"\uFEFFx"},
        {"\xEF\xBB\xBFx", ByteOrderMark::drop, u"x"},
        {"a\xE4\xB8", ByteOrderMark::keep, std::nullopt},     // cut sequence
        {"\xC0\x80", ByteOrderMark::drop, std::nullopt},      // overlong NUL
        {"\xED\xA0\x80", ByteOrderMark::drop, std::nullopt},  // a surrogate
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(strict_utf8_to_unicode(row.bytes, row.mark), row.text);
    }
}

}  // namespace
}  // namespace brevora
