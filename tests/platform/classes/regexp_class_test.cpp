/*
 * Tests the VBScript.RegExp automation class. make_regexp creates an object and sets Pattern and
 * the three flags, execute reads each match of an Execute collection as value, index and length,
 * and replace calls Replace through the dispatch interface. Failures of Execute and Replace show
 * as nullopt from these helpers. Rows check matching rules, submatches, replacement tokens,
 * invalid and changed patterns, objects sharing compiled patterns, and that runaway or deep
 * backtracking ends with a failure or the interpreter's answer rather than a hang.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/automation/automation_object.h"
#include "platform/automation/com_apartment.h"

namespace brevora {
namespace {

struct Options {
    bool ignore_case = false;
    // Defaults to true here, unlike the class, which starts with Global off.
    bool global = true;
    bool multiline = false;
};

AutomationObject make_regexp(std::u16string pattern, Options options = {}) {
    // EXPECT rather than ASSERT lets the helper return a value; a failed step is still recorded
    // and the object is returned anyway.
    AutomationObject regexp;
    EXPECT_TRUE(regexp.create("VBScript.RegExp"));
    EXPECT_TRUE(regexp.put("Pattern", Variant(std::move(pattern))));
    EXPECT_TRUE(regexp.put("IgnoreCase", Variant(options.ignore_case)));
    EXPECT_TRUE(regexp.put("Global", Variant(options.global)));
    EXPECT_TRUE(regexp.put("Multiline", Variant(options.multiline)));
    return regexp;
}

struct Seen {
    // FirstIndex and Length count UTF-16 code units, not characters.
    std::u16string value;
    int first_index;
    int length;
    bool operator==(const Seen&) const = default;
};

// Every match of the collection, or nullopt when "Execute" failed.
std::optional<std::vector<Seen>> execute(AutomationObject& regexp, std::u16string subject) {
    AutomationObject collection = regexp.call_object("Execute", Variant(std::move(subject)));
    // An empty object means Execute itself failed; a run with no matches still gives a collection
    // whose Count is 0.
    if (collection.is_empty()) {
        return std::nullopt;
    }
    std::vector<Seen> seen;
    const int count = static_cast<int>(collection.get_number("Count"));
    for (int i = 0; i < count; ++i) {
        AutomationObject match = collection.get_object("Item", i);
        // value_or turns a Value that cannot be read as a string into "?", so it shows up in the
        // comparison.
        seen.push_back({match.get_variant("Value").to_unicode().value_or(u"?"),
                        static_cast<int>(match.get_number("FirstIndex")),
                        static_cast<int>(match.get_number("Length"))});
    }
    return seen;
}

// The result of "Replace" as UTF-16, or nullopt when it failed.
std::optional<std::u16string> replace(AutomationObject& regexp, std::u16string subject,
                                      std::u16string replacement) {
    const Variant arguments[] = {Variant(std::move(subject)), Variant(std::move(replacement))};
    // Invokes Replace directly so the result stays UTF-16 and a failed call can be told apart as
    // an empty optional.
    const auto result = regexp.dispatch()->invoke("Replace", InvokeKind::method, arguments);
    return result ? result->to_unicode() : std::nullopt;
}

// Compiled patterns are shared between objects: the same pattern with other flags, a
// pattern changed after use and more patterns than are kept must each match as their own.
TEST(RegExpClass, SharedCompiledPatternsKeepEachObjectsFlags) {
    const ComScope com;
    AutomationObject plain = make_regexp(u"a.c");
    AutomationObject caseless = make_regexp(u"a.c", {.ignore_case = true});
    AutomationObject multiline = make_regexp(u"^a.c", {.multiline = true});
    // The same "a.c" pattern matches only lowercase in plain and both spellings in caseless, so
    // one object's IgnoreCase must not reach the other.
    EXPECT_EQ(execute(plain, u"ABC abc"), (std::vector<Seen>{{u"abc", 4, 3}}));
    EXPECT_EQ(execute(caseless, u"ABC abc"), (std::vector<Seen>{{u"ABC", 0, 3}, {u"abc", 4, 3}}));
    EXPECT_EQ(execute(multiline, u"x\nabc"), (std::vector<Seen>{{u"abc", 2, 3}}));
    EXPECT_TRUE(plain.put("Pattern", Variant(u"b")));
    EXPECT_EQ(execute(plain, u"ABC abc"), (std::vector<Seen>{{u"b", 5, 1}}));
    // Forty distinct patterns x, xy, xyy and so on are compiled, more than are kept. Only "x"
    // matches the subject "x", and caseless is re-run each time to show it still matches after its
    // compiled form may have been dropped.
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        AutomationObject numbered =
            make_regexp(u"x" + std::u16string(static_cast<std::size_t>(i), u'y'));
        EXPECT_EQ(execute(numbered, u"x")->size(), i == 0 ? 1u : 0u);
        EXPECT_EQ(execute(caseless, u"aBc")->size(), 1u);
    }
    AutomationObject broken = make_regexp(u"a(");
    // Run twice so a failed compile is seen to fail again, rather than leaving something usable
    // behind.
    EXPECT_EQ(execute(broken, u"a("), std::nullopt);
    EXPECT_EQ(execute(broken, u"a("), std::nullopt);
}

TEST(RegExpClass, StartsEmptyAndOff) {
    AutomationObject regexp;
    ASSERT_TRUE(regexp.create("vbscript.regexp"));
    // The class can also be created from a braced GUID string, and the ProgID is accepted in lower
    // case.
    EXPECT_TRUE(AutomationObject().create("{5B0F3C21-8E4D-4A6B-9D17-2F6A0C9E4B71}"));
    EXPECT_EQ(regexp.get_text("Pattern"), "");
    for (const char* flag : {"IgnoreCase", "Global", "Multiline"}) {
        SCOPED_TRACE(flag);
        // Each flag reads back as a bool false and takes a true write.
        EXPECT_EQ(std::get<bool>(regexp.get_variant(flag).value()), false);
        EXPECT_TRUE(regexp.put(flag, Variant(true)));
        EXPECT_EQ(std::get<bool>(regexp.get_variant(flag).value()), true);
    }
}

TEST(RegExpClass, UnknownMembersFail) {
    AutomationObject regexp;
    ASSERT_TRUE(regexp.create("VBScript.RegExp"));
    // The unknown property Singleline and method Compile fail. Global refuses a string value
    // rather than converting it.
    EXPECT_FALSE(regexp.put("Singleline", Variant(true)));
    EXPECT_TRUE(regexp.get_variant("Singleline").is_empty());
    EXPECT_FALSE(regexp.call("Compile", "a"));
    EXPECT_FALSE(regexp.put("Global", Variant("yes")));
}

TEST(RegExpClass, MatchingRules) {
    struct Row {
        const char* name;
        std::u16string pattern;
        Options options;
        std::u16string subject;
        std::vector<Seen> expected;
    };
    // 中文 is two units and the emoji a surrogate pair, so the indexes are 2. Dot skips \n but not
    // \r, and \w and \d leave out non-ASCII, the full-width digit included. "$" does not match
    // before a final \n. a* on "baa" gives an empty match at 0, "aa" at 1 and an empty one at 3,
    // and an empty pattern matches at each of the three positions of "ab".
    const Row rows[] = {
        {"first match only without Global", u"a.", {.global = false}, u"a1 a2", {{u"a1", 0, 2}}},
        {"every match with Global", u"a.", {}, u"a1 a2", {{u"a1", 0, 2}, {u"a2", 3, 2}}},
        {"index counts UTF-16 units", u"ab", {}, u"中文ab", {{u"ab", 2, 2}}},
        {"a surrogate pair is two units", u"x", {}, u"\U0001F600x", {{u"x", 2, 1}}},
        {"dot skips a line feed", u"a.b", {}, u"a\nb a\rb", {{u"a\rb", 4, 3}}},
        {"word class is ASCII", u"\\w+", {}, u"中ab", {{u"ab", 1, 2}}},
        {"digit class is ASCII",
         u"\\d",
         {},
         u"\uFF11"
         u"1",
         {{u"1", 1, 1}}},
        {"case matters by default", u"ab", {}, u"AB ab", {{u"ab", 3, 2}}},
        {"IgnoreCase", u"ab", {.ignore_case = true}, u"AB", {{u"AB", 0, 2}}},
        {"lazy quantifier", u"<.+?>", {}, u"<a><b>", {{u"<a>", 0, 3}, {u"<b>", 3, 3}}},
        {"caret at the start only", u"^x", {}, u"x\nx", {{u"x", 0, 1}}},
        {"Multiline caret", u"^x", {.multiline = true}, u"x\nx", {{u"x", 0, 1}, {u"x", 2, 1}}},
        {"dollar at the very end only", u"a$", {}, u"a\n", {}},
        {"JavaScript escapes", u"\\u0041\\x42", {}, u"AB", {{u"AB", 0, 2}}},
        {"empty matches move on", u"a*", {}, u"baa", {{u"", 0, 0}, {u"aa", 1, 2}, {u"", 3, 0}}},
        {"empty pattern", u"", {}, u"ab", {{u"", 0, 0}, {u"", 1, 0}, {u"", 2, 0}}},
        {"empty subject", u"x*", {}, u"", {{u"", 0, 0}}},
        {"no match", u"z", {}, u"abc", {}},
        {"lone surrogate in the subject", u"b", {}, std::u16string{0xD800, u'b'}, {{u"b", 1, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AutomationObject regexp = make_regexp(row.pattern, row.options);
        EXPECT_EQ(execute(regexp, row.subject), row.expected);
    }
}

TEST(RegExpClass, SubMatches) {
    AutomationObject regexp = make_regexp(u"(a)|(b)");
    AutomationObject collection = regexp.call_object("Execute", Variant(std::u16string(u"b")));
    AutomationObject groups = collection.get_object("Item", 0).get_object("SubMatches");
    // Count is the pattern's two groups. Group (a) took no part, so it reads as Empty, not as an
    // empty string.
    EXPECT_EQ(groups.get_number("Count"), 2.0);
    EXPECT_TRUE(groups.get_variant("Item", 0).is_empty());  // took no part
    EXPECT_EQ(groups.get_text("Item", 1), "b");
    EXPECT_TRUE(groups.get_variant("Item", 2).is_empty());
    // Only Item 0 exists; index 1, a negative index and a fractional one all give an empty object.
    EXPECT_TRUE(collection.get_object("Item", 1).is_empty());
    EXPECT_TRUE(collection.get_object("Item", -1).is_empty());
    EXPECT_TRUE(collection.get_object("Item", 0.5).is_empty());
}

TEST(RegExpClass, Replace) {
    struct Row {
        const char* name;
        std::u16string pattern;
        bool global;
        std::u16string replacement;
        std::u16string expected;
    };
    // $1, $&, $`, $' and $$ follow JavaScript rules. With one group, $2 stays literal and $10 is
    // read as $1 then "0", giving "f0oo box"; $0 and a trailing $ also stay literal. With x*
    // global, the "x" and the empty match after it each get a "-", ending "o--".
    const Row rows[] = {
        {"global", u"o", true, u"0", u"f00 b0x"},
        {"first only", u"o", false, u"0", u"f0o box"},
        {"group", u"(\\w)o", true, u"[$1]", u"[f]o [b]x"},
        {"whole match", u"b\\w+", true, u"<$&>", u"foo <box>"},
        {"before and after", u" ", true, u"|$`|$'|", u"foo|foo|box|box"},
        {"dollar sign", u" ", true, u"$$", u"foo$box"},
        {"group the pattern lacks stays", u"(o)", false, u"$2", u"f$2o box"},
        {"two digits when that group exists not", u"(f)", false, u"$10", u"f0oo box"},
        {"dollar zero stays", u"f", false, u"$0", u"$0oo box"},
        {"trailing dollar stays", u"f", false, u"x$", u"x$oo box"},
        {"unset group is empty", u"(z)?f", false, u"[$1]", u"[]oo box"},
        {"empty matches, then one that is not", u"x*", true, u"-", u"-f-o-o- -b-o--"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AutomationObject regexp = make_regexp(row.pattern, {.global = row.global});
        EXPECT_EQ(replace(regexp, u"foo box", row.replacement), row.expected);
    }
}

TEST(RegExpClass, InvalidPatternFailsEveryRun) {
    // Four patterns: an unclosed group, reversed quantifier bounds, a reversed range and a
    // trailing backslash. Each must fail for Execute, Replace and Test alike, and Pattern still
    // reads back as written.
    for (const std::u16string pattern : {u"(", u"a{2,1}", u"[z-a]", u"\\"}) {
        SCOPED_TRACE(std::string(pattern.begin(), pattern.end()));
        AutomationObject regexp = make_regexp(pattern);
        EXPECT_EQ(execute(regexp, u"abc"), std::nullopt);
        EXPECT_EQ(replace(regexp, u"abc", u"x"), std::nullopt);
        EXPECT_FALSE(regexp.call("Test", "abc"));
        EXPECT_EQ(regexp.get_text("Pattern"), std::string(pattern.begin(), pattern.end()));
    }
}

TEST(RegExpClass, ChangingThePatternRecompiles) {
    AutomationObject regexp = make_regexp(u"(");
    EXPECT_EQ(execute(regexp, u"ab"), std::nullopt);
    // Setting Pattern after a failed compile compiles again, and a later IgnoreCase change also
    // takes effect on the next run.
    ASSERT_TRUE(regexp.put("Pattern", Variant(std::u16string(u"b"))));
    EXPECT_EQ(execute(regexp, u"ab"), (std::vector<Seen>{{u"b", 1, 1}}));
    ASSERT_TRUE(regexp.put("IgnoreCase", Variant(true)));
    EXPECT_EQ(execute(regexp, u"AB"), (std::vector<Seen>{{u"B", 1, 1}}));
}

// Nested repeats that cannot match backtrack exponentially; the matcher's bounds end the
// run with a failure instead of a hang.
TEST(RegExpClass, RunawayBacktrackingFails) {
    // The '!' keeps "$" from ever matching, so a backtracker tries every way of splitting the 40
    // a's among the repeats, about 2^39 for (a+)+.
    const std::u16string subject = std::u16string(40, u'a') + u"!";
    for (const std::u16string pattern : {u"(a+)+$", u"(a|aa)+$", u"(?:a*)*b?$"}) {
        SCOPED_TRACE(std::string(pattern.begin(), pattern.end()));
        AutomationObject regexp = make_regexp(pattern);
        EXPECT_EQ(execute(regexp, subject), std::nullopt);
        EXPECT_EQ(replace(regexp, subject, u"x"), std::nullopt);
    }
}

// Backtracking that runs the compiled machine code out of its stack is matched again by the
// interpreter: its match stands, and so does its failure where a bound ends it.
TEST(RegExpClass, DeepBacktrackingGivesTheInterpretersAnswer) {
    struct Row {
        const char* name;
        std::size_t repeats;
        std::optional<std::vector<Seen>> expected;
    };
    const Row rows[] = {
        {"five hundred nested steps match", 500, std::vector<Seen>{{u"ac", 501, 2}}},
        {"a thousand nested steps still match", 1000, std::vector<Seen>{{u"ac", 1001, 2}}},
        {"forty thousand nested steps hit the memory bound", 40000, std::nullopt},
    };
    // The subject is n 'a's followed by "!ac". Each 'a' repeats the group once more, so the
    // backtracking runs n deep before failing at '!', and "ac" is found at index n + 1, 501 for
    // 500.
    AutomationObject regexp = make_regexp(u"(?:(a)|b)*c");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(execute(regexp, std::u16string(row.repeats, u'a') + u"!ac"), row.expected);
    }
}

TEST(RegExpClass, LongSubjectsStillMatch) {
    // The lazy .+? scans past 200000 'x's, and IgnoreCase lets "<META" match "<meta". Index 200000
    // is where "<META" starts.
    AutomationObject regexp = make_regexp(u"<meta.+?charset=([-\\w]+)", {.ignore_case = true});
    const std::u16string subject = std::u16string(200000, u'x') + u"<META a charset=UTF-8>";
    const auto seen = execute(regexp, subject);
    ASSERT_TRUE(seen.has_value());
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ((*seen)[0].first_index, 200000);
}

}  // namespace
}  // namespace brevora
