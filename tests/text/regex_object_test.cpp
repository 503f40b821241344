/*
 * Tests RegexObject, which gets a regular-expression object from the automation registry under
 * "VBScript.RegExp", runs it once in create, and then answers match, submatch, position and
 * replace reads from that run. Every test calls create before reading, and a later create replaces
 * whatever the object held. A failed create leaves each read empty or zero. Two tests swap the
 * process-wide registration, one for a recorder and one for nothing, and restore the previous
 * entry afterwards. The last test checks that each object adds exactly one apartment
 * initialisation for as long as it lives.
 */
#include "text/regex_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/automation_registry.h"
#include "platform/automation/com_apartment.h"
#include "platform/classes/regexp_class.h"
#include "tests/support/gbk.h"

namespace brevora {
namespace {

// The lazy ".+?" lets other attributes sit between "<meta" and "charset=", "[^\\w]?" skips one
// quote or other non-word byte, and group 1 keeps the word characters and hyphens of the name.
constexpr const char* kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

TEST(RegexObject, FindsTheDeclaredCharset) {
    // count is the expected number of matches; charset is group 1 of the first match, and empty
    // when nothing matched.
    struct Row {
        const char* name;
        Text subject;
        int count;
        Text charset;
    };
    // The "capitals" row passes with default options, so matching ignores case unless asked not
    // to. "Two lines" fails because "." does not cross "\n", while the next row shows that "\r" is
    // crossed. In "two declarations" both tags match but only the first one's name is read.
    const Row rows[] = {
        {.name = "capitals, gb2312",
         .subject =
             "<HTML><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=gb2312\">",
         .count = 1,
         .charset = "gb2312"},
        {.name = "html5 form",
         .subject = "<head><meta charset=\"utf-8\"></head>",
         .count = 1,
         .charset = "utf-8"},
        {.name = "quote before the name",
         .subject = "<meta http-equiv=x content='text/html;charset='big5'>",
         .count = 1,
         .charset = "big5"},
        {.name = "no declaration",
         .subject = "<html><head><title>t</title></head>",
         .count = 0,
         .charset = ""},
        {.name = "name and charset on two lines",
         .subject = "<meta http-equiv=\"Content-Type\"\ncharset=utf-8>",
         .count = 0,
         .charset = ""},
        {.name = "carriage return is no line end",
         .subject = "<meta a\rcharset=utf-8>",
         .count = 1,
         .charset = "utf-8"},
        {.name = "two declarations",
         .subject = "<meta charset=gbk><meta charset=utf-8>",
         .count = 2,
         .charset = "gbk"},
        {.name = "empty subject", .subject = "", .count = 0, .charset = ""},
        {.name = "lone lead byte",
         .subject = "<meta charset=utf-8>\x81",
         .count = 1,
         .charset = "utf-8"},
    };
    // Each row gets a fresh object, so no result carries over from the row before.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RegexObject regex;
        EXPECT_TRUE(regex.create(kCharsetPattern, row.subject));
        EXPECT_EQ(regex.match_count(), row.count);
        // An index past the match count gives empty text, which is why rows without a match expect
        // "".
        EXPECT_EQ(regex.submatch_text(1, 1), row.charset);
        // The submatch count is the number of groups in a match, here one, and it drops to 0 when
        // there is no match.
        EXPECT_EQ(regex.submatch_count(), row.count > 0 ? 1 : 0);
    }
}

// The sixth argument of create turns the "#引号" placeholder into a double quote before compiling.
// current_pattern then reports the pattern with the quote substituted.
TEST(RegexObject, QuotePlaceholder) {
    const Text pattern = test::gbk("content=#引号([^#引号]+)");
    const Text subject = "<meta content=\"text/html\">";
    RegexObject regex;
    ASSERT_TRUE(regex.create(pattern, subject, false, true, true, true));
    EXPECT_EQ(regex.current_pattern(), "content=\"([^\"]+)");
    EXPECT_EQ(regex.submatch_text(1, 1), "text/html");

    // With default arguments the placeholder stays literal text. It finds nothing in a subject
    // that holds a real quote, but it matches the literal placeholder on the next create.
    ASSERT_TRUE(regex.create(pattern, subject));
    EXPECT_EQ(regex.current_pattern(), pattern);
    EXPECT_EQ(regex.match_count(), 0);
    ASSERT_TRUE(regex.create(pattern, test::gbk("content=#引号x")));
    EXPECT_EQ(regex.submatch_text(1, 1), "x");
}

// A failed create after a successful one clears the earlier results instead of leaving them
// readable.
TEST(RegexObject, InvalidPatternLeavesEveryReadEmpty) {
    RegexObject regex;
    ASSERT_TRUE(regex.create("(a)", "a"));
    EXPECT_FALSE(regex.create("(a", "a"));
    EXPECT_EQ(regex.match_count(), 0);
    EXPECT_EQ(regex.submatch_count(), 0);
    Position position = 7;
    EXPECT_EQ(regex.match_text(1, &position), "");
    // The position is still written, as 0, even though there is nothing to read.
    EXPECT_EQ(position, 0);
    EXPECT_EQ(regex.submatch_text(1, 1), "");
    EXPECT_EQ(regex.replace("x"), "");
    EXPECT_EQ(regex.current_pattern(), "(a");  // the object still holds what was written
}

// Match and submatch indexes start at 1. "(\\w)(\\d)?" gives "a1" and "b", so each match has two
// groups whether or not the second took part.
TEST(RegexObject, MatchesAndIndexes) {
    RegexObject regex;
    ASSERT_TRUE(regex.create("(\\w)(\\d)?", "a1 b"));
    EXPECT_EQ(regex.match_count(), 2);
    EXPECT_EQ(regex.match_text(1), "a1");
    EXPECT_EQ(regex.match_text(2), "b");
    EXPECT_EQ(regex.submatch_count(), 2);
    EXPECT_EQ(regex.submatch_text(2, 1), "b");
    EXPECT_EQ(regex.submatch_text(2, 2), "");  // took no part
    // Index 0, an index past the count and a negative index all give empty text on every read.
    for (const int index : {0, 3, -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(regex.match_text(index), "");
        EXPECT_EQ(regex.submatch_text(index, 1), "");
        EXPECT_EQ(regex.submatch_text(1, index), "");
    }
    // The pattern "x" finds nothing in "a1 b", so the count is 0 and the first match reads as
    // empty.
    ASSERT_TRUE(regex.create("x", "a1 b", false, true, false));  // not global
    EXPECT_EQ(regex.match_count(), 0);
    EXPECT_EQ(regex.match_text(1), "");
}

// Positions come back as byte offsets from zero into the subject, and as 0 when the text read is
// empty.
TEST(RegexObject, Positions) {
    struct Row {
        const char* name;
        const char* pattern;
        Text subject;
        bool case_sensitive;
        int submatch;  // 0: the whole match
        Text expected_text;
        Position expected_position;
    };
    // Worked case: in "中中aB AB" the bytes of "aB" start at 4 and those of "AB" at 7. Ignoring
    // case, the search from before the match meets "aB" first and reports 4, yet the text read is
    // the matched "AB". Case-sensitive, it skips on to 7.
    const Row rows[] = {
        {.name = "ASCII only",
         .pattern = "b",
         .subject = "abc",
         .case_sensitive = false,
         .submatch = 0,
         .expected_text = "b",
         .expected_position = 1},
        {.name = "one more byte per double-byte character",
         .pattern = "ab",
         .subject = test::gbk("中文ab"),
         .case_sensitive = false,
         .submatch = 0,
         .expected_text = "ab",
         .expected_position = 4},
        {.name = "index inside a double-byte character",
         .pattern = "a",
         .subject = test::gbk("中中a"),
         .case_sensitive = false,
         .submatch = 0,
         .expected_text = "a",
         .expected_position = 4},
        {.name = "three characters before",
         .pattern = "a",
         .subject = test::gbk("中中中a"),
         .case_sensitive = false,
         .submatch = 0,
         .expected_text = "a",
         .expected_position = 6},
        {.name = "four-byte character",
         .pattern = "a",
         .subject = test::gbk("\xF0\x9F\x98\x80"
                              "a"),
         .case_sensitive = false,
         .submatch = 0,
         .expected_text = "a",
         .expected_position = 4},
        // The search starts before the match and takes an earlier equal text on its way.
        {.name = "earlier occurrence wins",
         .pattern = "a$",
         .subject = test::gbk("中中aa"),
         .case_sensitive = false,
         .submatch = 0,
         .expected_text = "a",
         .expected_position = 4},
        {.name = "earlier occurrence ignoring case",
         .pattern = "AB$",
         .subject = test::gbk("中中aB AB"),
         .case_sensitive = false,
         .submatch = 0,
         .expected_text = "AB",
         .expected_position = 4},
        {.name = "case-sensitive search skips it",
         .pattern = "AB$",
         .subject = test::gbk("中中aB AB"),
         .case_sensitive = true,
         .submatch = 0,
         .expected_text = "AB",
         .expected_position = 7},
        {.name = "submatch from its match",
         .pattern = "x=(\\d+)",
         .subject = test::gbk("中x=12"),
         .case_sensitive = false,
         .submatch = 1,
         .expected_text = "12",
         .expected_position = 4},
        {.name = "empty submatch",
         .pattern = "x=(\\d*)",
         .subject = test::gbk("中x="),
         .case_sensitive = false,
         .submatch = 1,
         .expected_text = "",
         .expected_position = 0},
        {.name = "empty match",
         .pattern = "z*$",
         .subject = test::gbk("中中"),
         .case_sensitive = false,
         .submatch = 0,
         .expected_text = "",
         .expected_position = 0},
        {.name = "empty subject",
         .pattern = "z*",
         .subject = "",
         .case_sensitive = false,
         .submatch = 0,
         .expected_text = "",
         .expected_position = 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RegexObject regex;
        ASSERT_TRUE(regex.create(row.pattern, row.subject, row.case_sensitive));
        // The -99 start shows whether a read leaves the position unwritten.
        Position position = -99;
        // Whole matches go through match_text, and numbered groups of the first match through
        // submatch_text.
        const Text text = row.submatch == 0 ? regex.match_text(1, &position)
                                            : regex.submatch_text(1, row.submatch, &position);
        EXPECT_EQ(text, row.expected_text);
        EXPECT_EQ(position, row.expected_position);
    }
}

// "$1" inserts group 1, and global matching replaces both "o"s. Double-byte text on either side of
// the replacement stays intact.
TEST(RegexObject, Replace) {
    RegexObject regex;
    ASSERT_TRUE(regex.create("(o)", test::gbk("f中oo")));
    EXPECT_EQ(regex.replace("[$1]"), test::gbk("f中[o][o]"));
    // The fifth argument false makes the replacement stop after the first match, which leaves the
    // second "o".
    ASSERT_TRUE(regex.create("(o)", test::gbk("f中oo"), false, true, false));
    EXPECT_EQ(regex.replace(test::gbk("零")), test::gbk("f中零o"));
    // The third argument true makes matching case-sensitive, so "O" finds nothing in "foo" and the
    // subject comes back unchanged.
    ASSERT_TRUE(regex.create("O", "foo", true));
    EXPECT_EQ(regex.replace("0"), "foo");
}

TEST(RegexObject, DotNeverMatchesALineFeed) {
    RegexObject regex;
    ASSERT_TRUE(regex.create("a.b", "a\nb"));  // the "Singleline" write failed unnoticed
    EXPECT_EQ(regex.match_count(), 0);
}

// A recorder in front of the real class shows the members create writes and that the
// failing "Singleline" write does not stop it.
TEST(RegexObject, CreateWritesTheOptionsInOrder) {
    // Wraps the real object the registry would make. It forwards each call unchanged and logs
    // "member=last argument", adding " failed" when the call returns nothing.
    struct Recorder : Dispatch {
        std::shared_ptr<Dispatch> real = regexp_class().factory();
        std::vector<std::string>* log;
        std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                      std::span<const Variant> arguments) override {
            auto result = real->invoke(member, kind, arguments);
            log->push_back(std::string(member) + "=" +
                           (arguments.empty() ? "" : arguments.back().to_text()) +
                           (result ? "" : " failed"));
            return result;
        }
    };
    std::vector<std::string> log;
    // Registering returns the entry it replaced, which is kept so it can be put back. Each object
    // the factory makes writes into the same log.
    const auto original = register_automation_class({"VBScript.RegExp", "{0}", [&log] {
                                                         auto recorder =
                                                             std::make_shared<Recorder>();
                                                         recorder->log = &log;
                                                         return recorder;
                                                     }});
    {
        RegexObject regex;
        EXPECT_TRUE(regex.create("#", "a#", true, false, false));
    }
    register_automation_class(*original);
    // case_sensitive true is written as IgnoreCase=False. The options come first, then Pattern,
    // then Execute with the subject.
    EXPECT_EQ(log, (std::vector<std::string>{"IgnoreCase=False", "Multiline=False",
                                             "Singleline=True failed", "Global=False", "Pattern=#",
                                             "Execute=a#"}));
}

TEST(RegexObject, MissingClassOrRunawayMatchFails) {
    {
        RegexObject regex;
        // Nested quantifiers on 40 "a"s with a trailing "!" cannot match and backtrack heavily.
        // create reports this as a failure and leaves no matches.
        EXPECT_FALSE(regex.create("(a+)+$", Text(40, 'a') + "!"));
        EXPECT_EQ(regex.match_count(), 0);
    }
    // Without a registered class create cannot make its object, so unlike an invalid pattern even
    // current_pattern stays empty.
    const auto original = unregister_automation_class("VBScript.RegExp");
    ASSERT_TRUE(original.has_value());
    {
        RegexObject regex;
        EXPECT_FALSE(regex.create("a", "a"));
        EXPECT_EQ(regex.current_pattern(), "");
        EXPECT_EQ(regex.replace("b"), "");
    }
    register_automation_class(*original);
}

TEST(RegexObject, BalancesTheApartment) {
    // The depth is read relative to its value here, so whatever initialisation is already in place
    // does not affect the test.
    const int before = co_initialize_depth();
    {
        RegexObject regex;
        EXPECT_EQ(co_initialize_depth(), before + 1);
        // Neither a successful create nor a failing one changes the depth; only construction and
        // destruction do.
        regex.create("a", "a");
        regex.create("(", "a");
        EXPECT_EQ(co_initialize_depth(), before + 1);
    }
    EXPECT_EQ(co_initialize_depth(), before);
}

}  // namespace
}  // namespace brevora
