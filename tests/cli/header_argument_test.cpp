// -H and -A arguments read as header lines, or refused with a reason.

#include "cli/header_argument.h"

#include <gtest/gtest.h>

namespace brevora::cli {
namespace {

// Each row is one -H argument and the name and value read from it. The value is trimmed of spaces
// and tabs at both ends while inner runs stay. The first colon splits name from value, so "a:b"
// stays whole. A trailing CRLF is dropped.
TEST(HeaderArgumentTest, LinesAndRemovals) {
    struct Row {
        std::string argument;
        std::string name;
        std::string value;  // empty: removes
    };
    // A name with nothing after the colon, or only spaces, reads as the empty value. The last row
    // holds every punctuation character a header name may carry besides letters and digits.
    const Row rows[] = {
        {"X-A: 1", "X-A", "1"},
        {"X-A:1", "X-A", "1"},
        {"x-a: \t a  b \t", "x-a", "a  b"},
        {"X-A: a:b", "X-A", "a:b"},
        {"X-A: caf\xc3\xa9", "X-A", "caf\xc3\xa9"},
        {"Accept-Language:", "Accept-Language", ""},
        {"Accept-Language:   ", "Accept-Language", ""},
        {"X-A: 1\r\n", "X-A", "1"},  // what a file read line by line leaves: dropped
        {"!#$%&'*+-.^_`|~0aZ: v", "!#$%&'*+-.^_`|~0aZ", "v"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        const Result<HeaderArgument> header = read_header_argument(row.argument);
        // ASSERT ends the row before header-> is read on a failure, and prints the refusal's
        // words.
        ASSERT_TRUE(header) << header.failure().words;
        EXPECT_EQ(header->name, row.name);
        EXPECT_EQ(header->value, row.value);
    }
}

// Every refusal carries kBadHeader. A bad name is quoted in the message with its escape byte shown
// escaped. A name is refused for a space on either side, a semicolon, an escape byte or non-ASCII
// bytes. A line break in the value counts as a control character, not as a second header line.
TEST(HeaderArgumentTest, RefusedWithAReason) {
    const std::pair<std::string, std::string> rows[] = {
        {"X-A", "'X-A' is no 'Name: value' line"},
        {"", "'' is no 'Name: value' line"},
        {": v", "'' is no header name"},
        {"X A: v", "'X A' is no header name"},
        {" X-A: v", "' X-A' is no header name"},
        {"X-A : v", "'X-A ' is no header name"},
        {"X;A: v", "'X;A' is no header name"},
        {"X\x1b: v", "'X\\x1b' is no header name"},
        {"X-\xc3\xa9: v", "'X-\xc3\xa9' is no header name"},
        {"X-A: 1\r\nX-B: 2", "the value of X-A holds a control character"},
        {"X-A: 1\nX-B: 2", "the value of X-A holds a control character"},
        {"X-A: a\x7f", "the value of X-A holds a control character"},
        {"X-A: a\x01", "the value of X-A holds a control character"},
    };
    for (const auto& [argument, reason] : rows) {
        SCOPED_TRACE(argument);
        const Result<HeaderArgument> header = read_header_argument(argument);
        ASSERT_FALSE(header) << header->name;
        EXPECT_EQ(header.failure().code, kBadHeader);
        EXPECT_EQ(header.failure().words, reason);
    }
}

// check_user_agent judges the -A value on its own. An empty value and a tab pass; a line break or
// an escape byte is refused with one fixed message.
TEST(HeaderArgumentTest, UserAgents) {
    EXPECT_TRUE(check_user_agent("probe/1.0 (+https://a.test/)"));
    EXPECT_TRUE(check_user_agent(""));
    EXPECT_TRUE(check_user_agent("a\tb"));
    for (const char* refused : {"a\r\nX-B: 1", "a\x1b"}) {
        SCOPED_TRACE(refused);
        const Result<void> checked = check_user_agent(refused);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.failure().code, kBadHeader);
        EXPECT_EQ(checked.failure().words, "the user agent holds a control character");
    }
}

}  // namespace
}  // namespace brevora::cli
