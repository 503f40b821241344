#include "net/cookies.h"

#include <gtest/gtest.h>

#include "net/basic_credentials.h"
#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::gbk;

TEST(TextBefore, BytesBeforeTheFirstMarkerFromStart) {
    const struct {
        const char* name;
        std::string text;
        std::string marker;
        Position start;
        bool case_insensitive;
        std::string expected;
    } cases[] = {
        {"plain", "Set-Cookie: a=1", ": ", 1, false, "Set-Cookie"},
        {"absent", "Set-Cookie:a=1", ": ", 1, false, ""},
        {"first of two", "a: b: c", ": ", 1, false, "a"},
        {"start counts from the text's beginning", "a: b: c", ": ", 3, false, "a: b"},
        {"start below one", "a: b", ": ", -4, false, "a"},
        {"start past the end", "a: b", ": ", 9, false, ""},
        {"marker at the start", ": b", ": ", 1, false, ""},
        {"case differs", "xABy", "ab", 1, false, ""},
        {"case ignored", "xABy", "ab", 1, true, "x"},
        {"never inside a double-byte character", gbk("中") + "\xD0\xCE", "\xD0", 1, false,
         gbk("中")},
        {"empty text", "", ":", 1, false, ""},
        {"empty marker", "abc", "", 1, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_before(c.text, c.marker, c.start, c.case_insensitive), c.expected);
    }
}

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

TEST(MergeCookies, ReceivedFirstThenOldOnesNotReceived) {
    const struct {
        const char* name;
        std::string jar;
        std::string received;
        std::string expected;
        std::string received_after;
    } cases[] = {
        {"replace and delete", "a=1; b=2; c=5", "b=3; c=deleted", "b=3; a=1", "b=3;c=deleted"},
        {"nothing received", "a=1", "", "a=1", ""},
        {"both empty", "", "", "", ""},
        {"same item twice", "", "x=1; x=1", "x=1", "x=1;x=1"},
        {"same name, two values", "", "x=1; x=2", "x=1; x=2", "x=1;x=2"},
        {"spaces removed", "a = 1", "b=x y", "b=xy; a=1", "b=xy"},
        {"full-width spaces removed", gbk("a=1　"), "", "a=1", ""},
        {"old duplicate names kept once", "a=1; a=2; b=3", "", "a=1; b=3", ""},
        {"deleted without an old value", "a=1", "z=deleted", "a=1", "z=deleted"},
        {"old deleted item dropped", "a=deleted; b=1", "", "b=1", ""},
        {"deleted is case-sensitive", "", "a=DELETED", "a=DELETED", "a=DELETED"},
        {"item without '=' is its own name", "flag; a=1", "flag", "flag; a=1", "flag"},
        {"semicolons without space", "a=1;b=2", "c=3", "c=3; a=1; b=2", "c=3"},
        {"trailing separator", "a=1; ", "b=2;", "b=2; a=1", "b=2;"},
        {"names compare by case", "A=1", "a=2", "a=2; A=1", "a=2"},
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

TEST(MergeCookies, OneVariableAsBothTexts) {
    std::string cookies = "a=1; b = 2";
    EXPECT_EQ(merge_cookies(cookies, cookies), "a=1; b=2");
    EXPECT_EQ(cookies, "a=1; b=2");
}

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
    ASSERT_EQ(encoded.size(), (data.size() + 2) / 3 * 4);
    EXPECT_EQ(encoded.find_first_not_of('A'), encoded.size() - 2);
    EXPECT_TRUE(encoded.ends_with("AA=="));
}

TEST(BasicCredentials, UserColonPasswordInBase64) {
    EXPECT_EQ(basic_credentials("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(basic_credentials("u", ""), "Basic dTo=");
    EXPECT_EQ(basic_credentials("", ""), "Basic Og==");
    EXPECT_EQ(basic_credentials(gbk("中"), "p"), "Basic 1tA6cA==");  // bytes D6 D0 3A 70
}

}  // namespace
}  // namespace brevora
