// -H and -A arguments read as header lines, or refused with a reason.

#include "cli/header_argument.h"

#include <gtest/gtest.h>

namespace brevora::cli {
namespace {

TEST(HeaderArgumentTest, LinesAndRemovals) {
    struct Row {
        std::string argument;
        std::string name;
        std::string value;  // empty: removes
    };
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
        const HeaderArgument header = read_header_argument(row.argument);
        EXPECT_FALSE(header.error) << *header.error;
        EXPECT_EQ(header.name, row.name);
        EXPECT_EQ(header.value, row.value);
    }
}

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
        const HeaderArgument header = read_header_argument(argument);
        EXPECT_EQ(header.error, reason);
        EXPECT_EQ(header.name, "");
    }
}

TEST(HeaderArgumentTest, UserAgents) {
    EXPECT_FALSE(user_agent_error("probe/1.0 (+https://a.test/)"));
    EXPECT_FALSE(user_agent_error(""));
    EXPECT_FALSE(user_agent_error("a\tb"));
    EXPECT_EQ(user_agent_error("a\r\nX-B: 1"), "the user agent holds a control character");
    EXPECT_EQ(user_agent_error("a\x1b"), "the user agent holds a control character");
}

}  // namespace
}  // namespace brevora::cli
