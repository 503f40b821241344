/*
 * Tests read_clearurls_rules, which turns a ClearURLs-style rules file into providers, and what
 * those providers then do in clean_address and unwrap_offline. It also tests required_text, the
 * literal text that every match of a pattern contains. A regular expression inside a provider that
 * fails to compile becomes a warning that skips that expression, or the whole provider when it is
 * the urlPattern. A structural fault fails the whole read with kBadRulesFile and a position.
 */
#include <gtest/gtest.h>

#include "tests/text/cleaning_rows.h"
#include "text/clearurls_rules.h"
#include "text/link_cleaner.h"

namespace brevora {
namespace {

// One provider per kind of rule, a tracker, and a provider with an expression that does
// not compile.
constexpr const char* kRules = R"json({
  "providers": {
    "shop": {
      "urlPattern": "^https?://(?:[a-z0-9-]+\\.)*?shop\\.example",
      "completeProvider": false,
      "rules": ["ref", "tag_[a-z]+"],
      "referralMarketing": ["aff"],
      "rawRules": ["/ref=[^/?]*"],
      "exceptions": ["^https?://shop\\.example/keep"],
      "redirections": ["^https?://shop\\.example/out\\?to=([^&]*)"],
      "forceRedirection": false
    },
    "tracker": {"urlPattern": "^https?://ads\\.example", "completeProvider": true},
    "bad": {"urlPattern": "^https?://bad\\.example", "rules": ["(", "x"]},
    "named": {"urlPattern": "^https?://named\\.example", "rules": ["(?<n>a)x", "(?<n>b)y"]},
    "global": {"urlPattern": ".*", "rules": ["trk"]}
  }
})json";

TEST(ClearUrlsRules, EachKindOfRule) {
    Result<CleaningRules> read = read_clearurls_rules(kRules);
    // Prints the failure's words when the read fails.
    ASSERT_TRUE(read) << read.failure().words;
    CleaningRules& rules = *read;
    // Only the "(" rule of "bad" gives a warning. The two "named" rules with the same group name n
    // each compile alone, so they add none.
    ASSERT_EQ(rules.warnings.size(), 1u);
    EXPECT_NE(rules.warnings[0].find("provider \"bad\": rules: skipped \"(\": "), std::string::npos)
        << rules.warnings[0];
    // All five providers are kept, "bad" among them with only its "x" rule.
    ASSERT_EQ(rules.providers.size(), 5u);
    // utm_* is the tracking-parameter list and the wrapper list is empty, so only provider
    // redirections can unwrap in this test.
    const CleaningLists lists{TrackingParameters::read("utm_*\n"), {}, std::move(rules.providers)};
    // Rules match whole parameter names, ignoring case, so refx and xref stay. The "global"
    // provider's ".*" pattern applies trk everywhere, even on shop's keep exception, which exempts
    // only shop's own rules. After a redirection the destination is cleaned too: utm_source goes,
    // but ref stays because dest.example is not shop's. A complete provider leaves the address as
    // it is and is named as the tracker.
    test::check_cleaning_rows(
        lists,
        {
            {.name = "rules, ignoring case",
             .address = "https://shop.example/p?ref=1&id=2&TAG_abc=3",
             .expected = "https://shop.example/p?id=2",
             .removed = {"ref=1", "TAG_abc=3"}},
            {.name = "a rule matches the whole name",
             .address = "https://www.shop.example/p?refx=1&xref=2",
             .expected = "https://www.shop.example/p?refx=1&xref=2",
             .removed = {}},
            {.name = "referral marketing",
             .address = "https://shop.example/p?aff=9&id=2",
             .expected = "https://shop.example/p?id=2",
             .removed = {"aff=9"}},
            {.name = "raw rule",
             .address = "https://shop.example/item/ref=abc/x?id=1",
             .expected = "https://shop.example/item/x?id=1",
             .removed = {"/ref=abc"}},
            {.name = "fragment parameters",
             .address = "https://shop.example/p#ref=1&k=2",
             .expected = "https://shop.example/p#k=2",
             .removed = {"ref=1"}},
            {.name = "another site",
             .address = "https://other.example/p?ref=1&trk=2",
             .expected = "https://other.example/p?ref=1",
             .removed = {"trk=2"}},
            {.name = "exception",
             .address = "https://shop.example/keep?ref=1&trk=2",
             .expected = "https://shop.example/keep?ref=1",
             .removed = {"trk=2"}},
            {.name = "redirection",
             .address = "https://shop.example/"
                        "out?to=https%3A%2F%2Fdest.example%2F%3Fref%3D1%26utm_source%3Dx",
             .expected = "https://dest.example/?ref=1",
             .removed = {"utm_source=x"},
             .unwrapped = {"https://shop.example/"
                           "out?to=https%3A%2F%2Fdest.example%2F%3Fref%3D1%26utm_source%3Dx"}},
            {.name = "complete provider",
             .address = "https://ads.example/x?a=1",
             .expected = "https://ads.example/x?a=1",
             .removed = {},
             .unwrapped = {},
             .tracker = "tracker"},
            {.name = "the good rule of a provider with a bad one",
             .address = "https://bad.example/?x=1&y=2",
             .expected = "https://bad.example/?y=2",
             .removed = {"x=1"}},
            {.name = "rules that cannot stand together",
             .address = "https://named.example/?ax=1&by=2&c=3",
             .expected = "https://named.example/?c=3",
             .removed = {"ax=1", "by=2"}},
        });
}

// Unwrapping alone, as a chain followed without visiting asks for it: the rules'
// redirections too, and nothing else taken out.
TEST(ClearUrlsRules, UnwrapOffline) {
    // unwrap_offline follows redirections and wrapper links without any request and returns
    // nullopt when nothing unwraps.
    CleaningRules rules = *read_clearurls_rules(kRules);
    const CleaningLists lists{TrackingParameters::read("utm_*\n"),
                              WrapperLinks::read("w.example / u\n"), std::move(rules.providers)};
    // Only unwrapping happens here: utm_source stays, though clean_address would remove it.
    EXPECT_EQ(unwrap_offline(lists,
                             "https://shop.example/out?to=https%3A%2F%2Fd.example%2F%3Futm_"
                             "source%3Dx"),
              "https://d.example/?utm_source=x");
    EXPECT_EQ(unwrap_offline(lists,
                             "https://w.example/?u=https%3A%2F%2Fshop.example%2Fout%3Fto%3D"
                             "http%253A%252F%252Fd.example%252F"),
              "http://d.example/");
    // nullopt even though cleaning would remove ref, because nothing unwraps; in the next check
    // the keep exception stops shop's redirection.
    EXPECT_EQ(unwrap_offline(lists, "https://shop.example/p?ref=1"), std::nullopt);
    EXPECT_EQ(unwrap_offline(lists, "https://shop.example/keep?to=http%3A%2F%2Fd.example%2F"),
              std::nullopt);
}

// The text a provider is found by must be in every address its pattern matches: anything
// that may be missing or repeated, or that stands for more than itself, is left out.
TEST(ClearUrlsRules, RequiredText) {
    // "abcd?" requires "abc" because d may be missing, and "google|bing" requires nothing because
    // either branch may match. In "^https?://shop\.Example" the optional s drops out, the escaped
    // dot stands for itself and the text is lowercased, which gives "://shop.example". Flags such
    // as (?i) and (?x) and patterns that do not parse give "".
    const struct {
        const char* pattern;
        const char* required;
    } rows[] = {
        {R"(^https?:\/\/(?:[a-z0-9-]+\.)*?amazon(?:\.[a-z]{2,}){1,})", "amazon"},
        {R"(^https?://shop\.Example)", "://shop.example"},
        {R"(^https?:\/\/(?:[a-z]+\.)*?shop\.example)", "shop.example"},
        {"abcd?", "abc"},
        {"abc*de", "ab"},
        {"ab+cd", "cd"},
        {"abc{2}x", "ab"},
        {R"(\bfoo\d+barbaz)", "barbaz"},
        {R"(x[abc]yz(?:qq)tu)", "yz"},
        {R"(a\x41bc.de)", "de"},
        {R"(a\u0041bc.de)", "de"},
        {R"(\x{41}bc.de)", "de"},
        {R"(\cAbc.de)", "de"},
        {R"((a)\1bc.de)", "de"},
        {R"(\p{L}bc.de)", "de"},
        {"google|bing", ""},
        {"(?i)google", ""},
        {"(?x)g o o g l e", ""},
        {R"(\Qa.b\E)", ""},
        {".*", ""},
        {"a", ""},
        {"", ""},
        {"((a)", ""},
        {"[abc", ""},
        {"\\", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(required_text(row.pattern), row.required);
    }
}

// A urlPattern that does not compile drops its whole provider with a warning, leaving only "b",
// whose one-letter pattern requires no text, as "a" does in RequiredText.
TEST(ClearUrlsRules, AnAddressPatternThatDoesNotCompileSkipsItsProvider) {
    const Result<CleaningRules> read = read_clearurls_rules(
        R"({"providers":{"a":{"urlPattern":"[","rules":["x"]},"b":{"urlPattern":"b"}}})");
    ASSERT_TRUE(read) << read.failure().words;
    const CleaningRules& rules = *read;
    ASSERT_EQ(rules.warnings.size(), 1u);
    EXPECT_NE(rules.warnings[0].find("provider \"a\": urlPattern: skipped \"[\""),
              std::string::npos);
    ASSERT_EQ(rules.providers.size(), 1u);
    EXPECT_EQ(rules.providers[0].name, "b");
    EXPECT_EQ(rules.providers[0].required, "");
}

// Positions count from 1. The text {"providers": { is 15 characters, so its early end is at column
// 16, and in the line-3 case the stray comma is column 11 after four spaces, "a", the colon, a
// space and the brace. Rows without a position are matched on the rest of the message only.
TEST(ClearUrlsRules, FilesThatAreNoRules) {
    const struct {
        const char* name;
        const char* text;
        const char* error;
    } rows[] = {
        {"empty", "", "line 1, column 1: "},
        {"cut short", "{\"providers\": {", "line 1, column 16: "},
        {"error on line 3", "{\n  \"providers\": {\n    \"a\": {,}\n  }\n}", "line 3, column 11: "},
        {"a list at the top", "[]", "line 1, column 1: no \"providers\" object"},
        {"no providers", "{\"rules\": {}}", "line 1, column 1: no \"providers\" object"},
        {"a provider that is no object", "{\"providers\": {\n\"a\": 1}}",
         "line 2, column 1: provider \"a\": not an object"},
        {"a good provider, then a bad one",
         "{\"providers\": {\"a\": {\"urlPattern\": \"a\"}, \"b\": {\"urlPattern\": 1}}}",
         "provider \"b\": \"urlPattern\" is not a string"},
        {"no urlPattern", "{\"providers\": {\n\n  \"shop\": {\"rules\": []}}}",
         "line 3, column 3: provider \"shop\": \"urlPattern\" is not a string"},
        {"rules not a list", "{\"providers\": {\"a\": {\"urlPattern\": \"a\", \"rules\": \"x\"}}}",
         "line 1, column 16: provider \"a\": a rule list is not a list of strings"},
        {"a rule not a string",
         "{\"providers\": {\"a\": {\"urlPattern\": \"a\", \"exceptions\": [1]}}}",
         "provider \"a\": a rule list is not a list of strings"},
        {"completeProvider not a boolean",
         "{\"providers\": {\"a\": {\"urlPattern\": \"a\", \"completeProvider\": \"yes\"}}}",
         "provider \"a\": \"completeProvider\" is not true or false"},
        {"a number too large", "{\"providers\": {},\n \"x\": 1e999}",
         "line 2, column 7: number overflow parsing '1e999'"},
        {"invalid UTF-8", "{\"providers\": {\"\xff\": {}}}", "line 1, column 17: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<CleaningRules> rules = read_clearurls_rules(row.text);
        ASSERT_FALSE(rules);
        EXPECT_EQ(rules.failure().code, kBadRulesFile);
        EXPECT_NE(rules.failure().words.find(row.error), std::string::npos)
            << rules.failure().words;
    }
    // An empty providers object is a valid file with nothing to apply.
    EXPECT_TRUE(read_clearurls_rules("{\"providers\": {}}"));
}

}  // namespace
}  // namespace brevora
