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
        {.name = "empty", .text = "", .expected = "", .holds_controls = false},
        {.name = "plain address",
         .text = "http://a.example/x?y=1",
         .expected = "http://a.example/x?y=1",
         .holds_controls = false},
        {.name = "backslash stays",
         .text = "a\\x1b",
         .expected = "a\\x1b",
         .holds_controls = false},
        {.name = "NUL", .text = "a\0b"s, .expected = "a\\x00b", .holds_controls = true},
        {.name = "escape sequence",
         .text = "\x1b]0;pwned\x07\x1b[2J",
         .expected = "\\x1b]0;pwned\\x07\\x1b[2J",
         .holds_controls = true},
        {.name = "tab", .text = "a\tb", .expected = "a\\x09b", .holds_controls = true},
        {.name = "line feed and carriage return",
         .text = "a\r\nb",
         .expected = "a\\x0d\\x0ab",
         .holds_controls = true},
        {.name = "unit separator", .text = "\x1f", .expected = "\\x1f", .holds_controls = true},
        {.name = "space and tilde are printable",
         .text = " ~",
         .expected = " ~",
         .holds_controls = false},
        {.name = "DEL", .text = "a\x7f", .expected = "a\\x7f", .holds_controls = true},
        {.name = "C1 in UTF-8: CSI",
         .text = "\xc2\x9b"
                 "2J",
         .expected = "\\u009b2J",
         .holds_controls = true},
        {.name = "C1 in UTF-8: first and last",
         .text = "\xc2\x80\xc2\x9f",
         .expected = "\\u0080\\u009f",
         .holds_controls = true},
        {.name = "no-break space is not C1",
         .text = "\xc2\xa0",
         .expected = "\xc2\xa0",
         .holds_controls = false},
        {.name = "raw C1 byte",
         .text = "a\x9b"
                 "b",
         .expected = "a\\x9bb",
         .holds_controls = true},
        {.name = "raw C1 byte 0x80", .text = "\x80", .expected = "\\x80", .holds_controls = true},
        {.name = "right-to-left override",
         .text = "a\xe2\x80\xae"
                 "b",
         .expected = "a\\u202eb",
         .holds_controls = true},
        {.name = "bidi embeddings",
         .text = "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
         .expected = "\\u202a\\u202b\\u202c\\u202d",
         .holds_controls = true},
        {.name = "bidi isolates",
         .text = "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
         .expected = "\\u2066\\u2067\\u2068\\u2069",
         .holds_controls = true},
        {.name = "bidi marks",
         .text = "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c",
         .expected = "\\u200e\\u200f\\u061c",
         .holds_controls = true},
        {.name = "neighbours of bidi controls stay",
         .text = "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         .expected = "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         .holds_controls = false},
        {.name = "Chinese and emoji stay",
         .text = "\xe4\xb8\xad\xf0\x9f\x98\x80",
         .expected = "\xe4\xb8\xad\xf0\x9f\x98\x80",
         .holds_controls = false},
        {.name = "Latin-1 letter is invalid UTF-8",
         .text = "caf\xe9",
         .expected = "caf\\xe9",
         .holds_controls = false},
        {.name = "lone lead byte at the end",
         .text = "a\xe4",
         .expected = "a\\xe4",
         .holds_controls = false},
        {.name = "truncated sequence",
         .text = "\xe4\xb8"
                 "a",
         .expected = "\\xe4\\xb8a",
         .holds_controls = false},
        {.name = "overlong slash",
         .text = "\xc0\xaf",
         .expected = "\\xc0\\xaf",
         .holds_controls = false},
        {.name = "overlong three bytes",
         .text = "\xe0\x80\xaf",
         .expected = "\\xe0\\x80\\xaf",
         .holds_controls = true},
        {.name = "surrogate",
         .text = "\xed\xa0\x80",
         .expected = "\\xed\\xa0\\x80",
         .holds_controls = true},
        {.name = "above U+10FFFF",
         .text = "\xf4\x90\x80\x80",
         .expected = "\\xf4\\x90\\x80\\x80",
         .holds_controls = true},
        {.name = "U+10FFFF stays",
         .text = "\xf4\x8f\xbf\xbf",
         .expected = "\xf4\x8f\xbf\xbf",
         .holds_controls = false},
        {.name = "0xFF", .text = "\xff", .expected = "\\xff", .holds_controls = false},
        {.name = "C1 hidden in an overlong form",
         .text = "\xe0\x82\x9b",
         .expected = "\\xe0\\x82\\x9b",
         .holds_controls = true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both results are checked on every row because, for invalid bytes, the escaped output
        // alone does not tell what holds_controls reports.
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
        // The trace shows the escaped form, so a failing row prints readably.
        SCOPED_TRACE(escape_controls(row.text));
        EXPECT_EQ(holds_control_characters(row.text), row.holds);
    }
}

TEST(EscapeControls, KeepsOnlyTheControlsAskedFor) {
    // KeptControls is a bit set indexed by byte value. kKeepTab keeps the tab, and KeptControls{1}
    // << '\n' sets bit 10 to keep the line feed as well.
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
    // The ellipsis counts toward max_bytes, and a limit under 3 leaves only part of it. Example:
    // "a" followed by three 3-byte characters is 10 bytes; at 6 there are 3 bytes for text, too
    // few for "a" plus one character, which leaves "a...". escape_and_cut escapes before cutting,
    // so "ab\x1bcdefgh" (9 raw bytes, 12 escaped) at 9 gives "ab", the 4-byte escape and "...",
    // 2+4+3=9, while at 8 the escape no longer fits and "ab..." remains.
    const CutRow rows[] = {
        {.name = "fits",
         .text = "abcdef",
         .max_bytes = 6,
         .cut = "abcdef",
         .escaped_and_cut = "abcdef"},
        {.name = "one over",
         .text = "abcdefg",
         .max_bytes = 6,
         .cut = "abc...",
         .escaped_and_cut = "abc..."},
        {.name = "empty", .text = "", .max_bytes = 0, .cut = "", .escaped_and_cut = ""},
        {.name = "no room but for part of the ellipsis",
         .text = "abcdef",
         .max_bytes = 2,
         .cut = "..",
         .escaped_and_cut = ".."},
        {.name = "exactly the ellipsis",
         .text = "abcdef",
         .max_bytes = 3,
         .cut = "...",
         .escaped_and_cut = "..."},
        // "中" is three bytes: it either fits whole or not at all.
        {.name = "cut before a character",
         .text = "a\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad",
         .max_bytes = 6,
         .cut = "a...",
         .escaped_and_cut = "a..."},
        {.name = "cut after a character",
         .text = "a\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad",
         .max_bytes = 7,
         .cut = "a\xe4\xb8\xad...",
         .escaped_and_cut = "a\xe4\xb8\xad..."},
        {.name = "invalid bytes count one each",
         .text = "\xff\xff\xff\xff\xff",
         .max_bytes = 4,
         .cut = "\xff...",
         .escaped_and_cut = "..."},
        // An escape is never split: "\x1b" takes four bytes or none.
        {.name = "escape fits whole",
         .text = "ab\x1b"
                 "cdefgh",
         .max_bytes = 9,
         .cut = "ab\x1b"
                "cdefgh",
         .escaped_and_cut = "ab\\x1b..."},
        {.name = "escape would not fit",
         .text = "ab\x1b"
                 "cdefgh",
         .max_bytes = 8,
         .cut = "ab\x1b"
                "cd...",
         .escaped_and_cut = "ab..."},
        {.name = "escaped text longer than its bytes",
         .text = "\x1b\x1b",
         .max_bytes = 7,
         .cut = "\x1b\x1b",
         .escaped_and_cut = "\\x1b..."},
    };
    for (const CutRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cut_text(row.text, row.max_bytes), row.cut);
        EXPECT_EQ(escape_and_cut(row.text, row.max_bytes), row.escaped_and_cut);
        // For every row the escaped and cut text stays within max_bytes, even where escaping makes
        // the text longer than its raw bytes.
        EXPECT_LE(escape_and_cut(row.text, row.max_bytes).size(), row.max_bytes);
    }
}

}  // namespace
}  // namespace brevora
