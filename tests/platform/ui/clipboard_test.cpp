/*
 * Checks that text written with write_clipboard_text reads back unchanged through
 * read_clipboard_text, with inputs and expected values both built by test::gbk. A clipboard
 * holding no text reads as no value at all, not as an empty string.
 */
#include "platform/ui/clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "tests/support/gbk.h"

namespace brevora {
namespace {

TEST(Clipboard, HoldsTheTextAsUnicode) {
    struct Case {
        const char* name;
        std::string text;
        std::string held;
    };
    // The NUL case shows that the text ends at its first NUL: the five bytes ab, NUL, cd leave
    // only ab on the clipboard.
    const Case cases[] = {
        {"ascii", "http://t.test/abc", "http://t.test/abc"},
        {"chinese", test::gbk("短网址 http://例子.test"), test::gbk("短网址 http://例子.test")},
        {"empty", "", ""},
        {"stops at NUL", std::string("ab\0cd", 5), "ab"},
        {"outside GBK", test::gbk("\xF0\x9F\x98\x80"), test::gbk("\xF0\x9F\x98\x80")},
        // A lone lead byte is not valid GBK: it reaches the clipboard as U+FFFD.
        {"lone lead byte", "a\xD6", test::gbk("a\xEF\xBF\xBD")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(write_clipboard_text(c.text));
        EXPECT_EQ(read_clipboard_text(), c.held);
    }
    // Looks past read_clipboard_text at Qt's own clipboard, which must hold the character as a
    // QString decoded from UTF-8.
    EXPECT_TRUE(write_clipboard_text(test::gbk("中")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("中"));
}

TEST(Clipboard, AnEmptyClipboardHoldsNoText) {
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(read_clipboard_text(), std::nullopt);
    EXPECT_TRUE(write_clipboard_text(""));
    EXPECT_EQ(read_clipboard_text(), "");
}

}  // namespace
}  // namespace brevora
