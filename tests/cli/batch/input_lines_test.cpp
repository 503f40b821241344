// Input lines beyond one line alone: the comparison key of repeats, the stream's byte order
// mark, "-" among the arguments, and the longest line.

#include <gtest/gtest.h>

#include <sstream>

#include "cli/batch/input_lines.h"

namespace brevora::cli {
namespace {

TEST(ComparisonKeyTest, TheSerialisedAddress) {
    const std::pair<std::string, std::string> rows[] = {
        {"http://a.test/x", "http://a.test/x"},
        {"HTTP://A.Test/X", "http://a.test/X"},
        {"http://a.test:80/x", "http://a.test/x"},
        {"http://a.test:/x", "http://a.test/x"},
        {"http://a.test:443/x", "http://a.test:443/x"},
        {"https://a.test:443", "https://a.test/"},
        {"https://a.test:80?q", "https://a.test:80/?q"},
        {"http://User:Pw@A.test:80#f", "http://User:Pw@a.test/#f"},
        {"http://[::1]:80/x", "http://[::1]/x"},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"http://[::1/x", "http://[::1/x"},
        {"ftp://A.test:21/", "ftp://a.test/"},
        {"http://a.test/A.TEST:80", "http://a.test/A.TEST:80"},
        {"http://a.test/b/../c/./d", "http://a.test/c/d"},
        {"http://", "http://"},
        {"no scheme", "no scheme"},
        {"http://\xC3\x84.test/", "http://xn--4ca.test/"},
    };
    for (const auto& [address, key] : rows) {
        SCOPED_TRACE(address);
        EXPECT_EQ(comparison_key(address), key);
        // Feeding a key back in must return it unchanged, so a key can be compared with keys made
        // from other spellings.
        EXPECT_EQ(comparison_key(key), key);
    }
}

// Drains the source into its texts, appending any item's error in brackets so one vector shows
// both kinds of item.
std::vector<std::string> texts(InputSource& source) {
    std::vector<std::string> all;
    while (auto item = source.next()) {
        all.push_back(item->error.empty() ? item->text : item->text + " [" + item->error + "]");
    }
    return all;
}

// The first mark is dropped, so "# comment" is still seen as a comment and skipped. The mark at
// the start of the second line stays part of that line's text.
TEST(InputSourceTest, DropsAByteOrderMarkAtTheStartOnly) {
    std::istringstream stream(
        "\xEF\xBB\xBF# comment\n\xEF\xBB\xBF"
        "a\n");
    InputSource source(stream);
    EXPECT_EQ(texts(source), (std::vector<std::string>{"\xEF\xBB\xBF"
                                                       "a"}));
}

// Each "-" reads the stream at its place among the arguments. The second "-" finds the stream
// already drained and adds nothing. With a "-" present, total() is empty because stream lines are
// not counted. Without one, the two arguments are counted and the stream is never read.
TEST(InputSourceTest, ADashArgumentReadsStandardInputThere) {
    std::istringstream stream("b\nc\n");
    InputSource source({"a", "-", "d", "-"}, stream);
    EXPECT_FALSE(source.total());
    EXPECT_EQ(texts(source), (std::vector<std::string>{"a", "b", "c", "d"}));

    std::istringstream unused("x\n");
    InputSource without({"a", "b"}, unused);
    EXPECT_EQ(without.total(), 2U);
    EXPECT_EQ(texts(without), (std::vector<std::string>{"a", "b"}));
}

// A line of exactly kLongestLine bytes passes. One byte more yields an error item whose text is
// cut to 256 bytes plus "...". The rows check that "\r\n", a missing final newline, and an
// over-long line of twice the limit each give a single item, and that reading goes on after it.
TEST(InputSourceTest, ALineLongerThanTheLongestFailsAloneAndTheRestGoesOn) {
    const std::string longest = "a" + std::string(kLongestLine - 1, 'x');
    const std::string longer = "b" + std::string(kLongestLine, 'y');
    const std::string shown = "b" + std::string(255, 'y') + "... [line too long]";
    const std::pair<std::string, std::vector<std::string>> rows[] = {
        {longest + "\nc\n", {longest, "c"}},
        {longer + "\nc\n", {shown, "c"}},
        {longer + "\r\nc", {shown, "c"}},
        {longer, {shown}},
        {longest + "\n" + longer + longer + "\n" + longest, {longest, shown, longest}},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text.size());
        std::istringstream stream(text);
        InputSource source(stream);
        EXPECT_EQ(texts(source), expected);
    }
}

TEST(InputSourceTest, ExtractTakesEveryAddressOfEachLineInOrder) {
    std::istringstream stream(
        "# a hashtag line: http://a.test/1 and (http://a.test/2).\n"
        "no address here\n"
        "\n"
        "[t](https://b.test/3) <HTTP://C.test:80/4>\n");
    InputSource source({"x https://z.test/0, y", "-", "http://z.test/5 http://z.test/6"}, stream,
                       true);
    EXPECT_FALSE(source.total());
    std::vector<InputItem> items;
    while (auto item = source.next()) {
        items.push_back(std::move(*item));
    }
    std::vector<std::string> found;
    for (const InputItem& item : items) {
        EXPECT_EQ(item.address, item.text);
        EXPECT_EQ(item.key, comparison_key(item.text));
        found.push_back(item.text);
    }
    EXPECT_EQ(found,
              (std::vector<std::string>{"https://z.test/0", "http://a.test/1", "http://a.test/2",
                                        "https://b.test/3", "HTTP://C.test:80/4", "http://z.test/5",
                                        "http://z.test/6"}));
    EXPECT_EQ(items[4].key, "http://c.test/4");

    std::istringstream unused;
    InputSource counted({"a http://z.test/1 b https://z.test/2", "none", "http://z.test/3"}, unused,
                        true);
    EXPECT_EQ(counted.total(), 3U);
}

TEST(InputSourceTest, ExtractStillFailsALineTooLong) {
    const std::string longer = "http://a.test/" + std::string(kLongestLine, 'y');
    std::istringstream stream(longer + "\nsee http://b.test/.\n");
    InputSource source(stream, true);
    const auto first = source.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->error, kLineTooLong);
    EXPECT_EQ(source.next()->text, "http://b.test/");
    EXPECT_FALSE(source.next());
}

TEST(InputLineTest, TrimsSkipsAndAddsAScheme) {
    struct Row {
        std::string line;
        std::optional<std::string> text;
        std::string address;
    };
    const Row rows[] = {
        {"http://a.test/x", "http://a.test/x", "http://a.test/x"},
        {" \t https://a.test/x \r", "https://a.test/x", "https://a.test/x"},
        {"a.test/x", "a.test/x", "http://a.test/x"},
        {"HTTPS://a.test", "HTTPS://a.test", "HTTPS://a.test"},
        {"ftp://a.test", "ftp://a.test", "ftp://a.test"},
        {"a.test/?next=http://b.test", "a.test/?next=http://b.test",
         "http://a.test/?next=http://b.test"},
        {"://a.test", "://a.test", "http://://a.test"},
        {"1http://a.test", "1http://a.test", "http://1http://a.test"},
        // A scheme without "//" as browsers read one; a host and its port are no scheme.
        {"http:a.test/x", "http:a.test/x", "http:a.test/x"},
        {"javascript:alert(1)", "javascript:alert(1)", "javascript:alert(1)"},
        {"a.test:8080/x", "a.test:8080/x", "http://a.test:8080/x"},
        {"localhost:80", "localhost:80", "http://localhost:80"},
        {"", std::nullopt, ""},
        {" \t\r\n", std::nullopt, ""},
        {"# http://a.test", std::nullopt, ""},
        {"  #comment", std::nullopt, ""},
        {"a#b", "a#b", "http://a#b"},
        {std::string("a\0b", 3), std::string("a\0b", 3), std::string("http://a\0b", 10)},
        {"\xE4\xB8\xAD.test", "\xE4\xB8\xAD.test", "http://\xE4\xB8\xAD.test"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.line));
        const auto item = read_input_line(row.line);
        ASSERT_EQ(item.has_value(), row.text.has_value());
        if (item) {
            EXPECT_EQ(item->text, *row.text);
            EXPECT_EQ(item->address, row.address);
        }
    }
}

// Arguments are counted after dropping the empty one and the comment, so 4 become 2. A stream's
// total stays empty, and its last line is read even without a newline.
TEST(InputLineTest, ArgumentsAreCountedAndStreamsAreNot) {
    InputSource arguments({"a", "", "# x", "b"});
    EXPECT_EQ(arguments.total(), 2U);
    EXPECT_EQ(arguments.next()->text, "a");
    EXPECT_EQ(arguments.next()->text, "b");
    EXPECT_FALSE(arguments.next());

    std::istringstream stream("a\n\n#x\nb");
    InputSource lines(stream);
    EXPECT_FALSE(lines.total());
    EXPECT_EQ(lines.next()->text, "a");
    EXPECT_EQ(lines.next()->text, "b");
    EXPECT_FALSE(lines.next());
}

}  // namespace
}  // namespace brevora::cli
