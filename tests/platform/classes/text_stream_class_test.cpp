#include <gtest/gtest.h>

#include <string>

#include "platform/automation/automation_object.h"
#include "platform/charset/charset_labels.h"
#include "platform/charset/codepage.h"

namespace brevora {
namespace {

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A stream holding `body`, rewound and switched to text, the way a page is re-decoded.
AutomationObject loaded_stream(std::string_view body) {
    AutomationObject stream;
    EXPECT_TRUE(stream.create("Adodb.Stream"));
    EXPECT_TRUE(stream.put("Type", Variant(1)));
    EXPECT_TRUE(stream.put("Mode", Variant(3)));
    EXPECT_TRUE(stream.call("Open"));
    EXPECT_TRUE(stream.call("Write", bytes_of(body)));
    EXPECT_TRUE(stream.put("Position", Variant(0)));
    EXPECT_TRUE(stream.put("Type", Variant(2)));
    return stream;
}

// "ReadText" as UTF-16, or nullopt when it failed.
std::optional<std::u16string> read_text(AutomationObject& stream) {
    const auto result = stream.dispatch()->invoke("ReadText", InvokeKind::method, {});
    return result ? result->to_unicode() : std::nullopt;
}

TEST(TextStreamClass, DecodesByTheCharsetLabel) {
    struct Row {
        const char* label;
        std::string body;
        std::u16string expected;
    };
    const Row rows[] = {
        {"utf-8", "a\xE4\xB8\xAD", u"a中"},
        {"UTF8", "\xE4\xB8\xAD", u"中"},
        {" utf-8\t", "\xE4\xB8\xAD", u"中"},
        {"utf-8", "\xEF\xBB\xBF\xE4\xB8\xAD", u"中"},  // the byte-order mark is dropped
        {"utf-8", "a\xFF\xE4\xB8z\xE4\xB8\xAD", u"a\uFFFD\uFFFD\uFFFDz中"},  // bad bytes, rest kept
        {"gbk", "\xD6\xD0", u"中"},
        {"GB2312", "\xD6\xD0", u"中"},
        {"x-gbk", "\x94\x39\xFC\x36", u"\U0001F600"},  // read as GB18030
        {"gb18030", "\x81\x30\x81\x30", u"\u0080"},
        {"big5", "\xA4\xA4\xA4\xE5", u"中文"},
        {"Big5-HKSCS", "\xBE\x4D", u"醃"},
        {"shift_jis", "\x93\xFA\x96\x7B", u"日本"},
        {"x-sjis", "\x87\x40", u"①"},  // a windows-31j addition
        {"euc-kr", "\xC7\xD1\xB1\xB9", u"한국"},
        {"euc-jp", "\xC6\xFC\xCB\xDC", u"日本"},
        {"koi8-r", "\xCD\xC9\xD2", u"мир"},
        {"iso-8859-1", "\x80\xE9", u"€é"},  // read as windows-1252, as browsers do
        {"latin1", "\xE9", u"é"},
        {"windows-1251", "\xEC", u"м"},
        {"utf-16le", std::string("\xFF\xFE\x2D\x4E", 4), u"中"},
        {"utf-16be", std::string("\x4E\x2D\x65\x87", 4), u"中文"},
        {"utf-8", "", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        AutomationObject stream = loaded_stream(row.body);
        EXPECT_TRUE(stream.put("Charset", Variant(row.label)));
        EXPECT_EQ(stream.get_text("Charset"), row.label);
        EXPECT_EQ(read_text(stream), row.expected);
        EXPECT_EQ(stream.get_number("Position"), static_cast<double>(row.body.size()));
        EXPECT_TRUE(stream.call("Close"));
    }
}

// UTF-8 is decoded by a faster path when it is valid; valid or not, the text must be what
// iconv makes of the same bytes.
TEST(TextStreamClass, Utf8ReadsAsIconvDecodesIt) {
    const std::string rows[] = {
        "plain ASCII <html>",
        "a\xE4\xB8\xAD\xF0\x9F\x98\x80z",
        "\xEF\xBB\xBF\xEF\xBB\xBFx",  // a second byte-order mark stays a character
        std::string("a\0b", 3),
        "\xEF\xBF\xBE\xEF\xBF\xBF",  // noncharacters U+FFFE U+FFFF
        "\xF4\x8F\xBF\xBF",          // U+10FFFF
        "\xF4\x90\x80\x80",          // beyond U+10FFFF
        "\xED\xA0\x80",              // a surrogate
        "\xC0\xAF",                  // overlong
        "\xE0\x80\xAF",              // overlong
        "\xF8\x88\x80\x80\x80",      // five bytes
        "ab\xE4\xB8",                // cut off
        "\x80x\xBF",                 // stray continuation bytes
    };
    for (const std::string& body : rows) {
        SCOPED_TRACE(testing::PrintToString(body));
        const std::string_view bytes =
            body.starts_with("\xEF\xBB\xBF") ? std::string_view(body).substr(3) : body;
        std::u16string expected;
        ASSERT_TRUE(decode_charset(bytes, "UTF-8", expected));
        AutomationObject stream = loaded_stream(body);
        EXPECT_TRUE(stream.put("Charset", Variant("utf-8")));
        EXPECT_EQ(read_text(stream), expected);
    }
}

// Read as Text, a page is decoded in one pass; what it reads as must be what decoding it to
// Unicode and converting that gives, replacements included.
TEST(TextStreamClass, ReadsTextAsItsUnicodeConverted) {
    struct Row {
        const char* label;
        std::string body;
        Text expected;
    };
    const Row rows[] = {
        {"utf-8", "a\xE4\xB8\xAD", "a\xD6\xD0"},
        {"utf-8", "\xEF\xBB\xBF\xEF\xBB\xBFx", "\x84\x31\x95\x33x"},  // the second mark stays
        {"utf-8", "a\xFF\xE4\xB8\xAD", "a\x84\x31\xA4\x37\xD6\xD0"},
        {"utf-8", "ab\xE4\xB8", "ab\x84\x31\xA4\x37"},  // cut off: one replacement
        // A private-use character GB18030 has no form for: one replacement, not one per byte.
        {"utf-8", "a\xEE\x9E\x8Dz", "a\x84\x31\xA4\x37z"},
        {"utf-8", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"big5", "\xA4\xA4\xA4\xE5", "\xD6\xD0\xCE\xC4"},
        {"gbk", "\xD6\xD0", "\xD6\xD0"},
        {"utf-16le", std::string("\xFF\xFE\x2D\x4E", 4), "\xD6\xD0"},
        {"utf-16le", std::string("\x2D\x4E\x41", 3), "\xD6\xD0\x84\x31\xA4\x37"},
        {"iso-8859-1", "\x80\xE9", "\xA2\xE3\xA8\xA6"},
        {"utf-8", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label + (": " + testing::PrintToString(row.body)));
        AutomationObject stream = loaded_stream(row.body);
        ASSERT_TRUE(stream.put("Charset", Variant(row.label)));
        EXPECT_EQ(stream.call_text("ReadText"), row.expected);
        EXPECT_EQ(stream.get_number("Position"), static_cast<double>(row.body.size()));
    }

    // Every label, on bytes that are valid in some charsets and not in others.
    std::string every_byte;
    for (int byte = 1; byte < 256; ++byte) {
        every_byte.push_back(static_cast<char>(byte));
    }
    const std::string bodies[] = {
        "<html>plain</html>",
        every_byte,
        "\xEF\xBB\xBF\xE4\xB8\xAD\xEE\x9E\x8D",
        std::string("\xFF\xFE\x2D\x4E\x00\xD8", 6),
        std::string("\xFE\xFF\x4E\x2D\xDC\x00", 6),
        "\x1B$B\x46\x7C\x1B(B\xA4\xA4\x81\x30\x81",
    };
    for (const CharsetLabel& entry : charset_labels()) {
        for (const std::string& body : bodies) {
            SCOPED_TRACE(std::string(entry.label) + ": " + testing::PrintToString(body));
            AutomationObject unicode_stream = loaded_stream(body);
            AutomationObject text_stream = loaded_stream(body);
            ASSERT_TRUE(unicode_stream.put("Charset", Variant(entry.label)));
            ASSERT_TRUE(text_stream.put("Charset", Variant(entry.label)));
            const auto unicode = read_text(unicode_stream);
            ASSERT_TRUE(unicode.has_value());
            EXPECT_EQ(text_stream.call_text("ReadText"), unicode_to_text(*unicode));
        }
    }
}

TEST(TextStreamClass, UnknownLabelIsRefusedAndTheCharsetKept) {
    AutomationObject stream = loaded_stream("\xD6\xD0");
    ASSERT_TRUE(stream.put("Charset", Variant("gbk")));
    for (const char* label : {"klingon", "", "utf-8;", "gbk2"}) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(stream.put("Charset", Variant(label)));
    }
    EXPECT_FALSE(stream.put("Charset", Variant(936)));
    EXPECT_EQ(stream.get_text("Charset"), "gbk");
    EXPECT_EQ(read_text(stream), u"中");
}

TEST(TextStreamClass, EveryLabelNamesACharsetIconvHas) {
    for (const CharsetLabel& entry : charset_labels()) {
        SCOPED_TRACE(std::string(entry.label));
        std::u16string out;
        EXPECT_TRUE(decode_charset("a", entry.iconv_name, out));
        EXPECT_STREQ(iconv_name_for_charset(entry.label), entry.iconv_name);
    }
    EXPECT_EQ(iconv_name_for_charset("nonsense"), nullptr);
}

TEST(TextStreamClass, MembersCalledOutOfStateFail) {
    AutomationObject stream;
    ASSERT_TRUE(stream.create("ADODB.Stream"));
    EXPECT_TRUE(AutomationObject().create("{9E27D4A0-3F61-4C88-B5E2-71D0A6C3F845}"));
    EXPECT_EQ(stream.get_number("Type"), 2.0);
    EXPECT_EQ(stream.get_text("Charset"), "Unicode");
    EXPECT_FALSE(stream.call("Write", Bytes{1}));  // not open
    EXPECT_FALSE(stream.put("Position", Variant(0)));
    EXPECT_FALSE(stream.call("Close"));
    EXPECT_FALSE(stream.put("Type", Variant(3)));
    ASSERT_TRUE(stream.call("Open"));
    EXPECT_FALSE(stream.call("Open"));
    EXPECT_FALSE(stream.put("Mode", Variant(3)));  // only while closed
    EXPECT_FALSE(stream.call("Write", Bytes{1}));  // a text stream
    ASSERT_TRUE(stream.put("Type", Variant(1)));
    EXPECT_FALSE(stream.call("Write", "text"));  // not a byte array
    ASSERT_TRUE(stream.call("Write", Bytes{0x61, 0x62}));
    EXPECT_FALSE(stream.put("Type", Variant(2)));  // only at position 0
    EXPECT_FALSE(stream.put("Charset", Variant("utf-8")));
    EXPECT_FALSE(read_text(stream).has_value());  // a binary stream
    EXPECT_FALSE(stream.put("Position", Variant(3)));
    EXPECT_FALSE(stream.put("Position", Variant(-1)));
    ASSERT_TRUE(stream.put("Position", Variant(2)));
    EXPECT_FALSE(stream.call("ReadText", 5));
}

TEST(TextStreamClass, WriteOverwritesFromThePosition) {
    AutomationObject stream = loaded_stream("abcd");
    ASSERT_TRUE(stream.put("Type", Variant(1)));
    ASSERT_TRUE(stream.put("Position", Variant(1)));
    ASSERT_TRUE(stream.call("Write", Bytes{'X', 'Y', 'Z', 'W'}));
    EXPECT_EQ(stream.get_number("Size"), 5.0);
    ASSERT_TRUE(stream.put("Position", Variant(0)));
    ASSERT_TRUE(stream.put("Type", Variant(2)));
    ASSERT_TRUE(stream.put("Charset", Variant("utf-8")));
    ASSERT_TRUE(stream.put("Position", Variant(2)));
    EXPECT_EQ(read_text(stream), u"YZW");
    EXPECT_EQ(stream.dispatch()->invoke("ReadText", InvokeKind::method, {})->to_unicode(), u"");
}

}  // namespace
}  // namespace brevora
