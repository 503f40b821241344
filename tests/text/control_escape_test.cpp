#include "text/control_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace brevora {
namespace {

using namespace std::string_literals;

struct Row {
    const char* name;
    std::string text;
    std::string expected;
    bool holds_controls;
};

TEST(EscapeControls, Table) {
    const Row rows[] = {
        {"empty", "", "", false},
        {"plain address", "http://a.example/x?y=1", "http://a.example/x?y=1", false},
        {"backslash stays", "a\\x1b", "a\\x1b", false},
        {"NUL", "a\0b"s, "a\\x00b", true},
        {"escape sequence", "\x1b]0;pwned\x07\x1b[2J", "\\x1b]0;pwned\\x07\\x1b[2J", true},
        {"tab", "a\tb", "a\\x09b", true},
        {"line feed and carriage return", "a\r\nb", "a\\x0d\\x0ab", true},
        {"unit separator", "\x1f", "\\x1f", true},
        {"space and tilde are printable", " ~", " ~", false},
        {"DEL", "a\x7f", "a\\x7f", true},
        {"C1 in UTF-8: CSI",
         "\xc2\x9b"
         "2J",
         "\\u009b2J", true},
        {"C1 in UTF-8: first and last", "\xc2\x80\xc2\x9f", "\\u0080\\u009f", true},
        {"no-break space is not C1", "\xc2\xa0", "\xc2\xa0", false},
        {"raw C1 byte",
         "a\x9b"
         "b",
         "a\\x9bb", true},
        {"raw C1 byte 0x80", "\x80", "\\x80", true},
        {"right-to-left override",
         "a\xe2\x80\xae"
         "b",
         "a\\u202eb", true},
        {"bidi embeddings", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
         "\\u202a\\u202b\\u202c\\u202d", true},
        {"bidi isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
         "\\u2066\\u2067\\u2068\\u2069", true},
        {"bidi marks", "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c", true},
        {"neighbours of bidi controls stay", "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", false},
        {"Chinese and emoji stay", "\xe4\xb8\xad\xf0\x9f\x98\x80", "\xe4\xb8\xad\xf0\x9f\x98\x80",
         false},
        {"Latin-1 letter is invalid UTF-8", "caf\xe9", "caf\\xe9", false},
        {"lone lead byte at the end", "a\xe4", "a\\xe4", false},
        {"truncated sequence",
         "\xe4\xb8"
         "a",
         "\\xe4\\xb8a", false},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", false},
        {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf", true},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", true},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", true},
        {"U+10FFFF stays", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", false},
        {"0xFF", "\xff", "\\xff", false},
        {"C1 hidden in an overlong form", "\xe0\x82\x9b", "\\xe0\\x82\\x9b", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(escape_controls(row.text), row.expected);
        EXPECT_EQ(holds_controls(row.text), row.holds_controls);
    }
}

// An address from a server may be in another encoding: its raw bytes are no characters.
TEST(EscapeControls, ControlCharactersAreNotRawBytes) {
    const struct {
        std::string text;
        bool holds;
    } rows[] = {
        {"/\x81\x40\x9b\xd6\xd0", false},  // GBK, lead bytes in the C1 range
        {"/a\x1b"
         "b",
         true},
        {"/a\x7f", true},
        {"/\xc2\x9b", true},      // CSI written in UTF-8
        {"/\xe2\x80\xae", true},  // right-to-left override
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(escape_controls(row.text));
        EXPECT_EQ(holds_control_characters(row.text), row.holds);
    }
}

TEST(EscapeControls, KeepsOnlyTheControlsAskedFor) {
    EXPECT_EQ(escape_controls("a\tb\nc", kKeepTab), "a\tb\\x0ac");
    EXPECT_EQ(escape_controls("a\tb\nc", kKeepTab | KeptControls{1} << '\n'), "a\tb\nc");
    // Only C0 can be kept; DEL, C1 and bidirectional controls never.
    EXPECT_EQ(escape_controls("\x7f\xc2\x9b\x9b", ~KeptControls{0}), "\\x7f\\u009b\\x9b");
}

struct CutRow {
    const char* name;
    std::string text;
    std::size_t max_bytes;
    std::string cut;
    std::string escaped_and_cut;
};

TEST(CutText, Table) {
    const CutRow rows[] = {
        {"fits", "abcdef", 6, "abcdef", "abcdef"},
        {"one over", "abcdefg", 6, "abc...", "abc..."},
        {"empty", "", 0, "", ""},
        {"no room but for part of the ellipsis", "abcdef", 2, "..", ".."},
        {"exactly the ellipsis", "abcdef", 3, "...", "..."},
        // "中" is three bytes: it either fits whole or not at all.
        {"cut before a character", "a\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad", 6, "a...", "a..."},
        {"cut after a character", "a\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad", 7, "a\xe4\xb8\xad...",
         "a\xe4\xb8\xad..."},
        {"invalid bytes count one each", "\xff\xff\xff\xff\xff", 4, "\xff...", "..."},
        // An escape is never split: "\x1b" takes four bytes or none.
        {"escape fits whole",
         "ab\x1b"
         "cdefgh",
         9,
         "ab\x1b"
         "cdefgh",
         "ab\\x1b..."},
        {"escape would not fit",
         "ab\x1b"
         "cdefgh",
         8,
         "ab\x1b"
         "cd...",
         "ab..."},
        {"escaped text longer than its bytes", "\x1b\x1b", 7, "\x1b\x1b", "\\x1b..."},
    };
    for (const CutRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cut_text(row.text, row.max_bytes), row.cut);
        EXPECT_EQ(escape_and_cut(row.text, row.max_bytes), row.escaped_and_cut);
        EXPECT_LE(escape_and_cut(row.text, row.max_bytes).size(), row.max_bytes);
    }
}

}  // namespace
}  // namespace brevora
