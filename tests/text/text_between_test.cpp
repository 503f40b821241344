#include "text/text_between.h"

#include <gtest/gtest.h>

#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::gbk;

struct BetweenCase {
    const char* name;
    std::string text;
    std::string left;
    std::string right;
    Position start;
    bool ignore_case;
    std::string expected;
};

TEST(TextBetween, CutsBetweenTheFirstLeftAndTheNextRight) {
    const std::string headers = "HTTP/1.1 302 Found\r\nLocation: http://a/b\r\nX: y\r\n";
    const BetweenCase cases[] = {
        {"location line", headers, "Location: ", "\r\n", 0, false, "http://a/b"},
        {"left missing", "abc", "x", "c", 0, false, ""},
        {"right missing after left", "c-a-b", "a", "c", 0, false, ""},
        {"touching markers", "<>", "<", ">", 0, false, ""},
        {"left twice, first wins", "[a][b]", "[", "]", 0, false, "a"},
        {"right not inside left", "abXb", "ab", "b", 0, false, "X"},
        {"placeholder is a quote", R"({"url":"http://s/1"})", gbk("#引号url#引号:#引号"),
         gbk("#引号"), 0, false, "http://s/1"},
        {"empty text", "", "a", "b", 0, false, ""},
        {"empty left", "abc|", "", "|", 0, false, "abc"},
        {"empty right", "abc", "a", "", 0, false, ""},
        {"marker across characters", gbk("中文") + "|", "\xD0\xCE", "|", 0, false, ""},
        {"ignore case", "<A>x</a>", "<a>", "</A>", 0, true, "x"},
        {"case matters by default", "<A>x</a>", "<a>", "</a>", 0, false, ""},
        {"start skips first", "[a][b]", "[", "]", 2, false, "b"},
        {"double-byte content", "<" + gbk("短网址") + ">", "<", ">", 0, false, gbk("短网址")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.ignore_case), c.expected);
    }
}

}  // namespace
}  // namespace brevora
