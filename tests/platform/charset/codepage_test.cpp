/*
 * Tests the conversions between the program's Text byte strings and UTF-16 and UTF-8: GBK
 * characters round-trip, characters GBK lacks survive as four-byte forms instead of "?", and each
 * bad byte sequence becomes exactly one U+FFFD. Row tables compare text_to_unicode,
 * unicode_to_text, utf8_to_text and decode_charset_to_text with the answers the file's comments
 * attribute to iconv. They also place ASCII runs of uneven length and characters across the 16 KiB
 * point, so a run or slice boundary can be seen not to change the result. decode_charset is
 * checked with an unknown charset name and with BIG5.
 */
#include "platform/charset/codepage.h"

#include <gtest/gtest.h>

namespace brevora {
namespace {

// One two-byte character each way through UTF-16 and UTF-8; empty input must give empty output in
// both directions.
TEST(Codepage, GbkRoundTripsThroughUnicodeAndUtf8) {
    const std::string zhong = "\xD6\xD0";  // 中
    EXPECT_EQ(text_to_unicode(zhong), u"中");
    // The ASCII 'a' after the character is passed through as one byte, so the expected Text is the
    // two bytes of zhong followed by "a".
    EXPECT_EQ(unicode_to_text(u"中a"), zhong + "a");
    EXPECT_EQ(text_to_utf8(zhong), "\xE4\xB8\xAD");
    EXPECT_EQ(utf8_to_text("\xE4\xB8\xAD"), zhong);
    EXPECT_EQ(text_to_unicode(""), u"");
    EXPECT_EQ(unicode_to_text(u""), "");
}

TEST(Codepage, CharactersOutsideGbkSurvive) {
    // An emoji and a CJK Extension B character have no GBK form; they must not become "?".
    const std::u16string outside = u"\U0001F600\U00020000";
    // Text is a byte string, so find('?') checks that neither character was swapped for a question
    // mark by a lossy conversion.
    const Text text = unicode_to_text(outside);
    EXPECT_EQ(text.find('?'), std::string::npos);
    // Decoding gives back the same two surrogate pairs, and the UTF-8 path agrees: each character
    // is four UTF-8 bytes, eight in all, and converting those back reproduces the same Text.
    EXPECT_EQ(text_to_unicode(text), outside);
    EXPECT_EQ(text_to_utf8(text), "\xF0\x9F\x98\x80\xF0\xA0\x80\x80");
    EXPECT_EQ(utf8_to_text(text_to_utf8(text)), text);
}

TEST(Codepage, InvalidSequencesBecomeOneReplacementEach) {
    // Each case gives one input Text with the UTF-16 and the UTF-8 it must become; U+FFFD appears
    // as three bytes in the UTF-8 column.
    struct Case {
        const char* name;
        std::string text;
        std::u16string expected;
        std::string utf8;
    };
    // A bad trail byte costs only its lead: in "\xD6\x20z" the space is decoded on its own after
    // the U+FFFD. The cut-off row decodes the full character first, and its two leftover bytes
    // give one U+FFFD. The NUL row builds its strings with an explicit length of 3, so the zero
    // byte counts as a character and does not end the string.
    const Case cases[] = {
        {.name = "stray 0x80",
         .text = "a\x80"
                 "b",
         .expected = u"a\uFFFDb",
         .utf8 = "a\xEF\xBF\xBD"
                 "b"},
        {.name = "0xFF", .text = "\xFF", .expected = u"\uFFFD", .utf8 = "\xEF\xBF\xBD"},
        {.name = "lead byte at the end",
         .text = "a\xD6",
         .expected = u"a\uFFFD",
         .utf8 = "a\xEF\xBF\xBD"},
        {.name = "bad trail byte",
         .text = "\xD6\x20z",
         .expected = u"\uFFFD z",
         .utf8 = "\xEF\xBF\xBD z"},
        {.name = "cut-off four-byte sequence",
         .text = "\xD6\xD0\x81\x30",
         .expected = u"\u4E2D\uFFFD",
         .utf8 = "\xE4\xB8\xAD\xEF\xBF\xBD"},
        {.name = "nul byte is kept",
         .text = std::string("a\0b", 3),
         .expected = std::u16string(u"a\0b", 3),
         .utf8 = std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE attaches the case name to any failure reported in this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_to_unicode(c.text), c.expected);
        EXPECT_EQ(text_to_utf8(c.text), c.utf8);
    }
    // In the other direction, an unfinished UTF-8 sequence and a lone high surrogate both become
    // the four-byte sequence that later tests call replacement, and the 'x' after the surrogate is
    // kept.
    EXPECT_EQ(utf8_to_text("a\xC3"), "a\x84\x31\xA4\x37");
    EXPECT_EQ(unicode_to_text(u"\xD800x"), "\x84\x31\xA4\x37x");
}

template <class Char>
std::basic_string<Char> repeated(std::basic_string_view<Char> piece, int times) {
    std::basic_string<Char> out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Characters the tables hold and those they leave to iconv, each answer the one iconv gives
// for the whole string.
TEST(Codepage, ConvertsAsIconvDoes) {
    struct ToUnicode {
        const char* name;
        std::string text;
        std::u16string expected;
    };
    // A lead byte followed by a space or DEL is one U+FFFD with the next byte kept. In "\x81\x30
    // z" the second byte comes back as the digit '0'. At the end of input, "\x81\x30\x81" becomes
    // a single U+FFFD. In the UTF-8 row the four bytes pair up as two two-byte characters, so the
    // 'a' is used up as a trail byte.
    const ToUnicode to_unicode[] = {
        {"two-byte character", "a\xD6\xD0", u"a\u4E2D"},
        {"lead byte before a space", "\x81 ", u"\uFFFD "},
        {"lead byte before DEL", "\x81\x7F", u"\uFFFD\x7F"},
        {"four-byte character", "\x81\x30\x81\x30", u"\u0080"},
        {"four-byte start cut by a space", "\x81\x30 z", u"\uFFFD0 z"},
        {"beyond the BMP", "\x90\x30\x81\x30", u"\U00010000"},
        {"0x80 and 0xFF", "\x80\xFF", u"\uFFFD\uFFFD"},
        {"four-byte start at the end", "a\x81\x30\x81", u"a\uFFFD"},
        {"UTF-8 read as GB18030",
         "\xE4\xB8\xAD"
         "a",
         u"\u6D93\u74A6"},
        {"long mixed text",
         repeated<char>("\xD6\xD0"
                        "abcdefghij",
                        3000),
         repeated<char16_t>(u"\u4E2D"
                            "abcdefghij",
                            3000)},
    };
    struct ToText {
        const char* name;
        std::u16string unicode;
        std::string expected;
    };
    // U+00E9 and U+20AC have two-byte forms. U+E78D gets the replacement sequence, and so does a
    // lone surrogate, while the surrogate pair is encoded as one four-byte character. In the
    // middle row the characters on either side keep their own bytes.
    const ToText to_text[] = {
        {"two-byte character", u"a\u4E2D", "a\xD6\xD0"},
        {"Latin-1 letter", u"\u00E9", "\xA8\xA6"},
        {"no form", u"\uE78D", "\x84\x31\xA4\x37"},
        {"no form between two characters", u"\u4E2D\uE78D\u6587",
         "\xD6\xD0\x84\x31\xA4\x37\xCE\xC4"},
        {"surrogate pair", u"\U0001F600", "\x94\x39\xFC\x36"},
        {"lone surrogate", u"\xD800x", "\x84\x31\xA4\x37x"},
        {"long mixed text",
         repeated<char16_t>(u"\u20AC"
                            "abcdefghij",
                            3000),
         repeated<char>("\xA2\xE3"
                        "abcdefghij",
                        3000)},
    };
    struct FromUtf8 {
        const char* name;
        std::string utf8;
        std::string expected;
        // When valid is false, decoded must keep its earlier value, which the loop below checks.
        bool valid;  // what decode_charset_to_text answers
    };
    const std::string replacement = "\x84\x31\xA4\x37";
    // Each bad UTF-8 byte gets its own replacement: two for the overlong C0 80, three for an
    // encoded surrogate and four beyond U+10FFFF, yet a cut-off tail counts once. The well-formed
    // UTF-8 for U+E78D gives three replacements and valid false, while unicode_to_text gives one
    // for the same character.
    const FromUtf8 from_utf8[] = {
        {.name = "three-byte character",
         .utf8 = "a\xE4\xB8\xAD",
         .expected = "a\xD6\xD0",
         .valid = true},
        {.name = "two-byte character", .utf8 = "\xC3\xA9", .expected = "\xA8\xA6", .valid = true},
        {.name = "four-byte character",
         .utf8 = "\xF0\x9F\x98\x80",
         .expected = "\x94\x39\xFC\x36",
         .valid = true},
        {.name = "overlong",
         .utf8 = "\xC0\x80",
         .expected = replacement + replacement,
         .valid = false},
        {.name = "surrogate",
         .utf8 = "\xED\xA0\x80",
         .expected = replacement + replacement + replacement,
         .valid = false},
        {.name = "beyond U+10FFFF",
         .utf8 = "\xF4\x90\x80\x80",
         .expected = repeated<char>(replacement, 4),
         .valid = false},
        {.name = "cut off", .utf8 = "a\xE4\xB8", .expected = "a" + replacement, .valid = false},
        {.name = "no form",
         .utf8 = "\xEE\x9E\x8D",
         .expected = repeated<char>(replacement, 3),
         .valid = false},
        {.name = "long mixed text",
         .utf8 = repeated<char>("\xE2\x82\xAC"
                                "abcdefghij",
                                3000),
         .expected = repeated<char>("\xA2\xE3"
                                    "abcdefghij",
                                    3000),
         .valid = true},
    };
    for (const auto& row : to_unicode) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text_to_unicode(row.text), row.expected);
    }
    for (const auto& row : to_text) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(unicode_to_text(row.unicode), row.expected);
    }
    for (const auto& row : from_utf8) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(utf8_to_text(row.utf8), row.expected);
        // Preset so that the check after the call can tell whether a failed decode wrote to it.
        Text decoded = "untouched";
        EXPECT_EQ(decode_charset_to_text(row.utf8, "UTF-8", decoded), row.valid);
        EXPECT_EQ(decoded, row.valid ? row.expected : "untouched");
    }
}

// ASCII is copied eight bytes at once where it can be, and long input is converted a slice
// at a time: where a run or a slice ends must not change the answer.
TEST(Codepage, RunsOfEveryLengthConvertAsIconvDoes) {
    struct ToUnicode {
        const char* name;
        std::string text;
        std::u16string expected;
    };
    // Seven ASCII bytes stop one short of an eight-byte block, and eleven do not fill two.
    // "\xE4\x41" shows a trail byte below 0x80 is accepted, giving one character rather than
    // U+FFFD plus 'A'. With 16383 'a's, a multibyte character starts on the last byte of the first
    // 16384-byte slice and ends in the next.
    const ToUnicode to_unicode[] = {
        {"seven ASCII, a character, 0x80", "abcdefg\xD6\xD0\x80", u"abcdefg\u4E2D\uFFFD"},
        {"lead byte at the end of a long ASCII run", "abcdefghijk\xD6", u"abcdefghijk\uFFFD"},
        {"trail byte below 0x80", "\xE4\x41", u"\u92A9"},
        {"two-byte character across 16 KiB", std::string(16383, 'a') + "\xD6\xD0" + "b",
         std::u16string(16383, u'a') + u"\u4E2D" + u"b"},
        {"four-byte character across 16 KiB", std::string(16383, 'a') + "\x81\x30\x81\x30",
         std::u16string(16383, u'a') + u"\u0080"},
        {"four-byte form of a character beyond U+FFFF across 16 KiB",
         std::string(16383, 'a') + "\x90\x30\x81\x30", std::u16string(16383, u'a') + u"\U00010000"},
    };
    struct FromUtf8 {
        const char* name;
        std::string utf8;
        std::string expected;
    };
    const std::string replacement = "\x84\x31\xA4\x37";
    // In the bad-trail row the lone E4 gives one replacement, 0x41 stays 'A', and the stray AD
    // gives another. U+0080, after eight ASCII bytes, has only a four-byte form. The 16383 and
    // 16382 'a' prefixes make the three-byte and four-byte characters cover bytes 16383 to 16385
    // and 16382 to 16385, across 16384.
    const FromUtf8 from_utf8[] = {
        {"seven ASCII, then a character", "abcdefg\xE4\xB8\xAD", "abcdefg\xD6\xD0"},
        {"nine ASCII between characters",
         "\xE4\xB8\xAD"
         "abcdefghi\xE4\xB8\xAD",
         "\xD6\xD0"
         "abcdefghi\xD6\xD0"},
        {"full-width comma", "\xEF\xBC\x8C", "\xA3\xAC"},
        {"two-byte sequence with a four-byte form", "abcdefgh\xC2\x80z",
         "abcdefgh\x81\x30\x81\x30z"},
        {"rare character between common ones", "\xE4\xB8\xAD\xE9\xBE\x98\xE4\xB8\xAD",
         "\xD6\xD0\xFD\x93\xD6\xD0"},
        {"overlong three-byte sequence", "ab\xE0\x80\x80",
         "ab" + replacement + replacement + replacement},
        {"bad trail byte after a character", "\xE4\xB8\xAD\xE4\x41\xAD",
         "\xD6\xD0" + replacement + "A" + replacement},
        {"character across 16 KiB", std::string(16383, 'a') + "\xE4\xB8\xAD",
         std::string(16383, 'a') + "\xD6\xD0"},
        {"character beyond U+FFFF across 16 KiB", std::string(16382, 'a') + "\xF0\x9F\x98\x80",
         std::string(16382, 'a') + "\x94\x39\xFC\x36"},
    };
    for (const auto& row : to_unicode) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text_to_unicode(row.text), row.expected);
    }
    for (const auto& row : from_utf8) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(utf8_to_text(row.utf8), row.expected);
    }
}

TEST(Codepage, DecodesNamedCharsets) {
    std::u16string out = u"untouched";
    // An unknown charset name returns false and leaves out unchanged.
    EXPECT_FALSE(decode_charset("abc", "NO-SUCH-CHARSET", out));
    EXPECT_EQ(out, u"untouched");
    // ASSERT stops the test here on failure, so the next check never reads a stale out.
    ASSERT_TRUE(decode_charset("\xA4\xA4", "BIG5", out));
    EXPECT_EQ(out, u"中");
}

}  // namespace
}  // namespace brevora
