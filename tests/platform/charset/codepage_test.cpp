#include "platform/charset/codepage.h"

#include <gtest/gtest.h>

namespace brevora {
namespace {

TEST(Codepage, GbkRoundTripsThroughUnicodeAndUtf8) {
    const std::string zhong = "\xD6\xD0";  // 中
    EXPECT_EQ(text_to_unicode(zhong), u"中");
    EXPECT_EQ(unicode_to_text(u"中a"), zhong + "a");
    EXPECT_EQ(text_to_utf8(zhong), "\xE4\xB8\xAD");
    EXPECT_EQ(utf8_to_text("\xE4\xB8\xAD"), zhong);
    EXPECT_EQ(text_to_unicode(""), u"");
    EXPECT_EQ(unicode_to_text(u""), "");
}

TEST(Codepage, CharactersOutsideGbkSurvive) {
    // An emoji and a CJK Extension B character have no GBK form; they must not become "?".
    const std::u16string outside = u"\U0001F600\U00020000";
    const Text text = unicode_to_text(outside);
    EXPECT_EQ(text.find('?'), std::string::npos);
    EXPECT_EQ(text_to_unicode(text), outside);
    EXPECT_EQ(text_to_utf8(text), "\xF0\x9F\x98\x80\xF0\xA0\x80\x80");
    EXPECT_EQ(utf8_to_text(text_to_utf8(text)), text);
}

TEST(Codepage, InvalidSequencesBecomeOneReplacementEach) {
    struct Case {
        const char* name;
        std::string text;
        std::u16string expected;
    };
    const Case cases[] = {
        {"stray 0x80",
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"0xFF", "\xFF", u"\uFFFD"},
        {"lead byte at the end", "a\xD6", u"a\uFFFD"},
        {"bad trail byte", "\xD6\x20z", u"\uFFFD z"},
        {"nul byte is kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_to_unicode(c.text), c.expected);
    }
    EXPECT_EQ(utf8_to_text("a\xC3"), "a\x84\x31\xA4\x37");
    EXPECT_EQ(unicode_to_text(u"\xD800x"), "\x84\x31\xA4\x37x");
}

TEST(Codepage, DecodesNamedCharsets) {
    std::u16string out = u"untouched";
    EXPECT_FALSE(decode_charset("abc", "NO-SUCH-CHARSET", out));
    EXPECT_EQ(out, u"untouched");
    ASSERT_TRUE(decode_charset("\xA4\xA4", "BIG5", out));
    EXPECT_EQ(out, u"中");
}

}  // namespace
}  // namespace brevora
