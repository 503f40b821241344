/*
 * Checks the address cleaner against the parameter and wrapper lists read from the program's data
 * directory, and against small lists written inline. One CleaningLists, built once and shared,
 * feeds check_cleaning_rows. Each of its rows gives an address, the cleaned result, the parameters
 * removed in their order, and the wrapper addresses unwrapped, outermost first. Unwrapping is
 * followed through nested wrappers up to kMaxUnwraps. The list readers are checked for comments,
 * blank lines, case, '*' prefixes and the line number they report for a bad wrapper line.
 */
#include "text/link_cleaner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/text/cleaning_rows.h"

namespace brevora {
namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string rather than
// an error.
std::string data_file(const std::string& name) {
    std::ifstream file(std::string(BREVORA_SOURCE_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lists the program installs.
const CleaningLists& shipped_lists() {
    // A function-local static, built on the first call and shared by every test here, so each data
    // file is read once; the third member is left empty.
    static const CleaningLists lists{TrackingParameters::read(data_file("tracking-parameters.txt")),
                                     WrapperLinks::read(data_file("wrapper-links.txt")),
                                     {}};
    return lists;
}

TEST(LinkCleaner, ShippedLists) {
    // Stops early if a data file was empty or not found, before any row relies on its entries.
    ASSERT_FALSE(shipped_lists().parameters.empty());
    ASSERT_FALSE(shipped_lists().wrappers.links.empty());
    // bad_line holds no value when every line of the shipped wrapper list was read.
    EXPECT_EQ(shipped_lists().wrappers.bad_line, std::nullopt);
    // A wrapper whose q parameter carries the percent-encoded target. The target's own utm_source
    // is removed after unwrapping, so this row expects both an unwrapped and a removed entry.
    const std::string google =
        "https://www.google.com/url?sa=t&q=https%3A%2F%2Fexample.org%2Fx%3Futm_source%3Dg%26id%3D7"
        "&usg=AOv";
    // Each row gives the input, the expected address, the removed name=value pairs in their order
    // and, for wrappers, the addresses unwrapped from the outermost in. The fragment and
    // percent-encoded values are never split, and an untouched query is kept as written. ftp,
    // relative and host-less addresses come back unchanged. A wrapper is followed only to an http
    // target free of control characters, on its listed host and path.
    test::check_cleaning_rows(
        shipped_lists(),
        {
            {.name = "kept in order",
             .address = "https://a.example/p?a=1&utm_source=x&b=2&fbclid=y&c=3",
             .expected = "https://a.example/p?a=1&b=2&c=3",
             .removed = {"utm_source=x", "fbclid=y"}},
            {.name = "each named one",
             .address = "https://a.example/?gclid=1&dclid=2&msclkid=3&mc_eid=4&igshid=5&yclid=6"
                        "&_hsenc=7&spm=8&k=v",
             .expected = "https://a.example/?k=v",
             .removed = {"gclid=1", "dclid=2", "msclkid=3", "mc_eid=4", "igshid=5", "yclid=6",
                         "_hsenc=7", "spm=8"}},
            {.name = "fragment kept",
             .address = "https://a.example/p?utm_medium=m#utm_source=f&x",
             .expected = "https://a.example/p#utm_source=f&x",
             .removed = {"utm_medium=m"}},
            {.name = "encoded & inside a value not split",
             .address = "https://a.example/?q=a%26utm_source%3Dx&gclid=1",
             .expected = "https://a.example/?q=a%26utm_source%3Dx",
             .removed = {"gclid=1"}},
            {.name = "names ignore case",
             .address = "https://a.example/?UTM_Source=x&FbClId=y&z",
             .expected = "https://a.example/?z",
             .removed = {"UTM_Source=x", "FbClId=y"}},
            {.name = "a prefix needs all of it",
             .address = "https://a.example/?utmost=1&utm_=2&spam=3&gclidx=4",
             .expected = "https://a.example/?utmost=1&spam=3&gclidx=4",
             .removed = {"utm_=2"}},
            {.name = "a name without a value",
             .address = "https://a.example/?fbclid&a",
             .expected = "https://a.example/?a",
             .removed = {"fbclid"}},
            {.name = "an encoded name",
             .address = "https://a.example/?utm%5Fsource=x&a=1",
             .expected = "https://a.example/?a=1",
             .removed = {"utm%5Fsource=x"}},
            {.name = "all removed: no ?",
             .address = "https://a.example/p?fbclid=1#top",
             .expected = "https://a.example/p#top",
             .removed = {"fbclid=1"}},
            {.name = "nothing removed: as written",
             .address = "https://a.example/p?&&a=1&",
             .expected = "https://a.example/p?&&a=1&",
             .removed = {}},
            {.name = "an empty query stays",
             .address = "https://a.example/p?",
             .expected = "https://a.example/p?",
             .removed = {}},
            {.name = "userinfo and port stay",
             .address = "https://u:p@a.example:8443/p?mc_eid=1",
             .expected = "https://u:p@a.example:8443/p",
             .removed = {"mc_eid=1"}},
            {.name = "stray % kept",
             .address = "https://a.example/?%=1&utm_source=%zz",
             .expected = "https://a.example/?%=1",
             .removed = {"utm_source=%zz"}},
            {.name = "not UTF-8",
             .address = "https://a.example/\xff?utm_source=1",
             .expected = "https://a.example/\xff",
             .removed = {"utm_source=1"}},
            {.name = "other scheme",
             .address = "ftp://a.example/?utm_source=1",
             .expected = "ftp://a.example/?utm_source=1",
             .removed = {}},
            {.name = "relative",
             .address = "/p?utm_source=1",
             .expected = "/p?utm_source=1",
             .removed = {}},
            {.name = "no host",
             .address = "https://?utm_source=1",
             .expected = "https://?utm_source=1",
             .removed = {}},
            {.name = "wrapper",
             .address = google,
             .expected = "https://example.org/x?id=7",
             .removed = {"utm_source=g"},
             .unwrapped = {google}},
            {.name = "wrapper host ignores case",
             .address = "https://L.FACEBOOK.COM/l.php?u=https%3A%2F%2Fexample.org%2F&h=1",
             .expected = "https://example.org/",
             .removed = {},
             .unwrapped = {"https://L.FACEBOOK.COM/l.php?u=https%3A%2F%2Fexample.org%2F&h=1"}},
            {.name = "wrapper in a wrapper",
             .address =
                 "https://l.facebook.com/l.php?u="
                 "https%3A%2F%2Fwww.google.com%2Furl%3Fq%3Dhttps%253A%252F%252Fexample.org%252F",
             .expected = "https://example.org/",
             .removed = {},
             .unwrapped = {"https://l.facebook.com/"
                           "l.php?u=https%3A%2F%2Fwww.google.com%2Furl%3Fq%3Dhttps%253A%252F%"
                           "252Fexample.org%"
                           "252F",
                           "https://www.google.com/url?q=https%3A%2F%2Fexample.org%2F"}},
            {.name = "subdomain wrapper",
             .address = "https://eur01.safelinks.protection.outlook.com/"
                        "?url=https%3A%2F%2Fx.example%2F&data=1",
             .expected = "https://x.example/",
             .removed = {},
             .unwrapped = {"https://eur01.safelinks.protection.outlook.com/"
                           "?url=https%3A%2F%2Fx.example%2F&data=1"}},
            {.name = "target plain, not encoded",
             .address = "https://out.reddit.com/t3_x?url=https://x.example/&token=1",
             .expected = "https://x.example/",
             .removed = {},
             .unwrapped = {"https://out.reddit.com/t3_x?url=https://x.example/&token=1"}},
            {.name = "wrapper on another path",
             .address = "https://www.google.com/search?q=https%3A%2F%2Fx.example%2F",
             .expected = "https://www.google.com/search?q=https%3A%2F%2Fx.example%2F",
             .removed = {}},
            {.name = "target not http",
             .address = "https://l.facebook.com/l.php?u=javascript%3Aalert(1)",
             .expected = "https://l.facebook.com/l.php?u=javascript%3Aalert(1)",
             .removed = {}},
            {.name = "target with a control character",
             .address = "https://l.facebook.com/l.php?u=https%3A%2F%2Fx.example%2F%0Aa",
             .expected = "https://l.facebook.com/l.php?u=https%3A%2F%2Fx.example%2F%0Aa",
             .removed = {}},
            {.name = "lookalike host",
             .address = "https://l.facebook.com.evil.example/l.php?u=https%3A%2F%2Fx.example%2F",
             .expected = "https://l.facebook.com.evil.example/l.php?u=https%3A%2F%2Fx.example%2F",
             .removed = {}},
        });
}

// Each wrapper carries the next one, ten deep: unwrapping stops after kMaxUnwraps.
TEST(LinkCleaner, UnwrappingStopsAtItsLimit) {
    // levels[0] is the final address; each later level wraps the one before in an l.php link, so
    // levels[10] is ten wrappers deep.
    std::vector<std::string> levels{"https://example.org/end"};
    for (int i = 0; i < 10; ++i) {
        std::string encoded;
        for (const char c : levels.back()) {
            // Percent-encodes the characters that would end or split the u value. '%' becomes %25
            // so an inner level's escapes survive each decode: level 2 carries %253A where level 1
            // has %3A.
            encoded += (c == ':'   ? "%3A"
                        : c == '/' ? "%2F"
                        : c == '?' ? "%3F"
                        : c == '%' ? "%25"
                        : c == '=' ? "%3D"
                                   : std::string(1, c));
        }
        levels.push_back("https://l.facebook.com/l.php?u=" + encoded);
    }
    const std::string& outermost = levels.back();
    // With 11 levels, kMaxUnwraps unwraps from the outermost reach levels[10 - kMaxUnwraps], which
    // needs kMaxUnwraps to be at most 10.
    const std::string expected = levels[levels.size() - 1 - kMaxUnwraps];
    EXPECT_EQ(unwrap_offline(shipped_lists().wrappers, outermost), expected);
    const CleanedAddress cleaned = clean_address(shipped_lists(), outermost);
    EXPECT_EQ(cleaned.address, expected);
    // One unwrapped entry per wrapper followed, so the count equals the limit.
    EXPECT_EQ(cleaned.unwrapped.size(), static_cast<std::size_t>(kMaxUnwraps));
    // A single wrapper unwraps to the end address, and an address that is no wrapper gives
    // nullopt.
    EXPECT_EQ(unwrap_offline(shipped_lists().wrappers, levels[1]), levels[0]);
    EXPECT_EQ(unwrap_offline(shipped_lists().wrappers, levels[0]), std::nullopt);
}

TEST(TrackingLists, Reading) {
    // A line starting with '#' is a comment even when the rest is a listed name. Blank and CRLF
    // lines are skipped, and names are trimmed and matched without case. A trailing '*' matches
    // any name with that prefix, the bare prefix included.
    const TrackingParameters parameters =
        TrackingParameters::read("# comment\r\n\r\n  Ab_*  \r\nfbclid\n#utm_source\n");
    EXPECT_TRUE(parameters.holds("ab_x"));
    EXPECT_TRUE(parameters.holds("AB_"));
    EXPECT_TRUE(parameters.holds("FBCLID"));
    EXPECT_FALSE(parameters.holds("utm_source"));
    // Without '*', a name must match in full.
    EXPECT_FALSE(parameters.holds("fbclid2"));
    EXPECT_TRUE(TrackingParameters::read("# only a comment\n").empty());

    const WrapperLinks wrappers =
        WrapperLinks::read("# c\n*.Out.Example  /go*\tto\r\n\nbad line\nx.example nopath u\n");
    ASSERT_EQ(wrappers.links.size(), 1u);
    EXPECT_EQ(wrappers.links[0].host, "out.example");
    EXPECT_TRUE(wrappers.links[0].subdomains);
    EXPECT_EQ(wrappers.links[0].path, "/go");
    EXPECT_TRUE(wrappers.links[0].path_prefix);
    EXPECT_EQ(wrappers.links[0].parameter, "to");
    EXPECT_EQ(wrappers.bad_line, 4u);
    // A subdomain and the bare host both match while xout.example does not, so a subdomain match
    // needs a '.' boundary; the prefix path '/go' takes both '/go/x' and '/go'.
    EXPECT_EQ(unwrap_offline(wrappers, "http://a.out.example/go/x?to=http%3A%2F%2Fb.example%2F"),
              "http://b.example/");
    EXPECT_EQ(unwrap_offline(wrappers, "http://out.example/go?to=http%3A%2F%2Fb.example%2F"),
              "http://b.example/");
    EXPECT_EQ(unwrap_offline(wrappers, "http://xout.example/go?to=http%3A%2F%2Fb.example%2F"),
              std::nullopt);
}

}  // namespace
}  // namespace brevora
