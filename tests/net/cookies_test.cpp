/*
 * Table tests for the text helpers that read Set-Cookie headers, merge cookie strings and build
 * Basic credentials. Each case names its input and the exact output expected, and SCOPED_TRACE
 * names any failing case. Several inputs are built with gbk, so double-byte characters, full-width
 * spaces included, are checked alongside single-byte text. merge_cookies takes both strings by
 * reference and rewrites them, so its cases check the returned text and both variables afterwards.
 */
#include "net/cookies.h"

#include <gtest/gtest.h>

#include "net/basic_credentials.h"
#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::gbk;

// The marker byte also occurs as the second byte of gbk("中"), which is D6 D0 per the Basic
// credentials test. Yet only the later, standalone byte is found, so the result is the whole
// character.
TEST(TextBefore, BytesBeforeTheFirstMarkerFromStart) {
    const struct {
        const char* name;
        std::string text;
        std::string marker;
        // start is a 1-based position where the search begins, but the result runs from the text's
        // first byte. In "a: b: c", start 3 passes over the ": " at position 2 and finds the one
        // at 5, giving "a: b". A start below 1 acts as 1; a start past the end, an empty marker or
        // a missing marker gives an empty result.
        Position start;
        // When true, letters match regardless of case, so "ab" finds "AB" in "xABy" and gives "x".
        bool case_insensitive;
        std::string expected;
    } cases[] = {
        {.name = "plain",
         .text = "Set-Cookie: a=1",
         .marker = ": ",
         .start = 1,
         .case_insensitive = false,
         .expected = "Set-Cookie"},
        {.name = "absent",
         .text = "Set-Cookie:a=1",
         .marker = ": ",
         .start = 1,
         .case_insensitive = false,
         .expected = ""},
        {.name = "first of two",
         .text = "a: b: c",
         .marker = ": ",
         .start = 1,
         .case_insensitive = false,
         .expected = "a"},
        {.name = "start counts from the text's beginning",
         .text = "a: b: c",
         .marker = ": ",
         .start = 3,
         .case_insensitive = false,
         .expected = "a: b"},
        {.name = "start below one",
         .text = "a: b",
         .marker = ": ",
         .start = -4,
         .case_insensitive = false,
         .expected = "a"},
        {.name = "start past the end",
         .text = "a: b",
         .marker = ": ",
         .start = 9,
         .case_insensitive = false,
         .expected = ""},
        {.name = "marker at the start",
         .text = ": b",
         .marker = ": ",
         .start = 1,
         .case_insensitive = false,
         .expected = ""},
        {.name = "case differs",
         .text = "xABy",
         .marker = "ab",
         .start = 1,
         .case_insensitive = false,
         .expected = ""},
        {.name = "case ignored",
         .text = "xABy",
         .marker = "ab",
         .start = 1,
         .case_insensitive = true,
         .expected = "x"},
        {.name = "never inside a double-byte character",
         .text = gbk("中") + "\xD0\xCE",
         .marker = "\xD0",
         .start = 1,
         .case_insensitive = false,
         .expected = gbk("中")},
        {.name = "empty text",
         .text = "",
         .marker = ":",
         .start = 1,
         .case_insensitive = false,
         .expected = ""},
        {.name = "empty marker",
         .text = "abc",
         .marker = "",
         .start = 1,
         .case_insensitive = false,
         .expected = ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_before(c.text, c.marker, c.start, c.case_insensitive), c.expected);
    }
}

// Only lines beginning exactly "Set-Cookie: ", with that case and one space, are taken. From each,
// the text before the first ';' is trimmed, and the pieces are joined by "; " in header order.
// Duplicates are kept, and an empty value gives an empty piece, as in "; b=2". Inside a piece,
// "Set-cookie:" is removed despite its different case, so "a=Set-cookie:1" gives "a=1".
TEST(CollectSetCookies, FirstPairOfEachSetCookieLine) {
    const struct {
        const char* name;
        std::string headers;
        std::string expected;
    } cases[] = {
        {"attributes dropped, order kept",
         "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nContent-Type: text/html\r\n", "a=1; b=2"},
        {"no Set-Cookie lines", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", ""},
        {"empty", "", ""},
        {"lower-case name not collected", "set-cookie: a=1\r\nSet-Cookie: b=2", "b=2"},
        {"no space after the colon not collected", "Set-Cookie:a=1\r\nSet-Cookie: b=2", "b=2"},
        {"space inside a piece stays", "Set-Cookie: a=x y; path=/\r\n", "a=x y"},
        {"duplicates stay", "Set-Cookie: a=1\r\nSet-Cookie: a=1\r\n", "a=1; a=1"},
        {"every Set-Cookie: deleted without ';'", "Set-Cookie: a=Set-cookie:1", "a=1"},
        {"pieces trimmed", "Set-Cookie:    a=1    ; x\r\nSet-Cookie:  b=2  ", "a=1; b=2"},
        {"status line ignored", "HTTP/1.1 302 Found\r\nSet-Cookie: a=1\r\n", "a=1"},
        {"name with a prefix", "X-Set-Cookie: a=1\r\n", ""},
        {"empty value line", "Set-Cookie: \r\nSet-Cookie: b=2", "; b=2"},
        {"double-byte value", gbk("Set-Cookie: n=中; path=/"), gbk("n=中")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect_set_cookies(c.headers), c.expected);
    }
}

// The result is the received items, then the jar's items whose names were not received, with
// "name=deleted" items dropped from both. In the first case, received b=3 stays and c=deleted
// goes; from the jar, b and c were received, so only a=1 follows, giving "b=3; a=1". Spaces,
// full-width ones too, are removed from every item. received is rewritten without spaces but keeps
// its ';' separators and deleted items.
TEST(MergeCookies, ReceivedFirstThenOldOnesNotReceived) {
    // An exact received repeat is kept once, two received values of one name both stay, and of
    // several jar items with one name only the first stays.
    const struct {
        const char* name;
        std::string jar;
        std::string received;
        std::string expected;
        std::string received_after;
    } cases[] = {
        {.name = "replace and delete",
         .jar = "a=1; b=2; c=5",
         .received = "b=3; c=deleted",
         .expected = "b=3; a=1",
         .received_after = "b=3;c=deleted"},
        {.name = "nothing received",
         .jar = "a=1",
         .received = "",
         .expected = "a=1",
         .received_after = ""},
        {.name = "both empty", .jar = "", .received = "", .expected = "", .received_after = ""},
        {.name = "same item twice",
         .jar = "",
         .received = "x=1; x=1",
         .expected = "x=1",
         .received_after = "x=1;x=1"},
        {.name = "same name, two values",
         .jar = "",
         .received = "x=1; x=2",
         .expected = "x=1; x=2",
         .received_after = "x=1;x=2"},
        {.name = "spaces removed",
         .jar = "a = 1",
         .received = "b=x y",
         .expected = "b=xy; a=1",
         .received_after = "b=xy"},
        {.name = "full-width spaces removed",
         .jar = gbk("a=1　"),
         .received = "",
         .expected = "a=1",
         .received_after = ""},
        {.name = "old duplicate names kept once",
         .jar = "a=1; a=2; b=3",
         .received = "",
         .expected = "a=1; b=3",
         .received_after = ""},
        {.name = "deleted without an old value",
         .jar = "a=1",
         .received = "z=deleted",
         .expected = "a=1",
         .received_after = "z=deleted"},
        {.name = "old deleted item dropped",
         .jar = "a=deleted; b=1",
         .received = "",
         .expected = "b=1",
         .received_after = ""},
        {.name = "deleted is case-sensitive",
         .jar = "",
         .received = "a=DELETED",
         .expected = "a=DELETED",
         .received_after = "a=DELETED"},
        {.name = "item without '=' is its own name",
         .jar = "flag; a=1",
         .received = "flag",
         .expected = "flag; a=1",
         .received_after = "flag"},
        {.name = "semicolons without space",
         .jar = "a=1;b=2",
         .received = "c=3",
         .expected = "c=3; a=1; b=2",
         .received_after = "c=3"},
        {.name = "trailing separator",
         .jar = "a=1; ",
         .received = "b=2;",
         .expected = "b=2; a=1",
         .received_after = "b=2;"},
        {.name = "names compare by case",
         .jar = "A=1",
         .received = "a=2",
         .expected = "a=2; A=1",
         .received_after = "a=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string jar = c.jar;
        std::string received = c.received;
        EXPECT_EQ(merge_cookies(jar, received), c.expected);
        EXPECT_EQ(jar, c.expected);
        EXPECT_EQ(received, c.received_after);
    }
}

// Passing one variable as both texts still gives each item once, with spaces removed, in its
// original order.
TEST(MergeCookies, OneVariableAsBothTexts) {
    std::string cookies = "a=1; b = 2";
    EXPECT_EQ(merge_cookies(cookies, cookies), "a=1; b=2");
    EXPECT_EQ(cookies, "a=1; b=2");
}

// The jar holds names o0 to o9999 and n0 to n9999, and every n name is received anew. So all
// received items come first in order, then every o item; expected_old starts with "; " to join
// onto them.
TEST(MergeCookies, ManyItems) {
    std::string jar;
    std::string received;
    std::string expected_new;
    std::string expected_old;
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        jar += (i ? "; o" : "o") + n + "=1; n" + n + "=old";
        received += (i ? "; n" : "n") + n + "=new";
        expected_new += (i ? "; n" : "n") + n + "=new";
        expected_old += "; o" + n + "=1";
    }
    EXPECT_EQ(merge_cookies(jar, received), expected_new + expected_old);
}

// Spaces, the full-width one included, are trimmed from the text before the first '='. An item
// without '=' is all name, and "=1" has an empty name.
TEST(CookieName, TrimmedTextBeforeTheFirstEquals) {
    const struct {
        std::string item;
        std::string expected;
    } cases[] = {
        {"a=1", "a"}, {" a =1=2", "a"}, {"flag", "flag"},           {"  flag  ", "flag"},
        {"=1", ""},   {"", ""},         {gbk("　名=1"), gbk("名")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(cookie_name(c.item), c.expected);
    }
}

// Items are split on the whole separator and compared exactly, case included, and the first of
// each is kept. "a=1;a=1" split on "; " is one item and stays. A trailing separator's empty item
// is dropped, while of several empty items in the middle one is kept.
TEST(RemoveDuplicateItems, FirstOfEachExactItemKept) {
    const struct {
        std::string text;
        std::string separator;
        std::string expected;
    } cases[] = {
        {"a; b; a; c; b", "; ", "a; b; c"},
        {"", "; ", ""},
        {"a", "; ", "a"},
        {"a; A", "; ", "a; A"},
        {"a; ; ; b", "; ", "a; ; b"},
        {"a; b; ", "; ", "a; b"},
        {"x,x,x", ",", "x"},
        {"a=1;a=1", "; ", "a=1;a=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(remove_duplicate_items(c.text, c.separator), c.expected);
    }
}

// The last case is built with an explicit length so its leading NUL byte is kept, and its high
// bytes 0xFF and 0xFE must encode as "AP/+".
TEST(Base64Encode, Rfc4648Vectors) {
    const struct {
        std::string data;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(base64_encode(bytes_from_text(c.data)), c.expected);
    }
}

TEST(Base64Encode, LongDataHasNoLineBreaks) {
    const Bytes data(3 * 1024 * 1024 + 1, 0);  // crosses a chunk boundary
    const Text encoded = base64_encode(data);
    // Every zero byte encodes as 'A': 3145729 bytes give (3145729 + 2) / 3 * 4 = 4194308
    // characters. The last lone byte gives "AA==", so the first character other than 'A' is at
    // size - 2, and no line break appears anywhere.
    ASSERT_EQ(encoded.size(), (data.size() + 2) / 3 * 4);
    EXPECT_EQ(encoded.find_first_not_of('A'), encoded.size() - 2);
    EXPECT_TRUE(encoded.ends_with("AA=="));
}

// The value is "Basic " followed by the base64 of user, ':' and password. With both empty, only
// the colon is encoded, giving "Og==".
TEST(BasicCredentials, UserColonPasswordInBase64) {
    EXPECT_EQ(basic_credentials("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(basic_credentials("u", ""), "Basic dTo=");
    EXPECT_EQ(basic_credentials("", ""), "Basic Og==");
    EXPECT_EQ(basic_credentials(gbk("中"), "p"), "Basic 1tA6cA==");  // bytes D6 D0 3A 70
}

}  // namespace
}  // namespace brevora
