// What a shortening service's reply gives: one web address, or why there is none; read
// within bounds whatever the service sends.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "cli/service_reply.h"

namespace brevora::cli {
namespace {

// A reading as the tables give it: the link, empty for none, and the reason, none for a link.
std::string link_of(const Result<std::string>& reading) {
    // Turns a reading into one comparable string: the link on success, empty on failure.
    return reading ? *reading : std::string();
}

// The counterpart of link_of: the failure's words, or none when there is a link.
std::optional<std::string> error_of(const Result<std::string>& reading) {
    return reading ? std::nullopt : std::optional(reading.failure().words);
}

TEST(ServiceReplyTest, OneWebAddressOnlyOn2xx) {
    struct Row {
        int status;
        std::string text;
        std::string link;
        std::optional<std::string> error;
    };
    // Any 2xx counts, as 201 shows. A second line makes the reply no link, and only the first line
    // is quoted. Status 0 with no text gives just "HTTP 0". Quoted text stops at 253 characters
    // plus "...". In the row with 251 x's, the escape would take four characters, so it is dropped
    // whole rather than split.
    const Row plain_rows[] = {
        {.status = 200,
         .text = "http://s.test/1",
         .link = "http://s.test/1",
         .error = std::nullopt},
        {.status = 201,
         .text = "  https://s.test/1\n",
         .link = "https://s.test/1",
         .error = std::nullopt},
        {.status = 200,
         .text = "HTTP://S.TEST/1",
         .link = "HTTP://S.TEST/1",
         .error = std::nullopt},
        {.status = 200,
         .text = "http://s.test/1\nhttp://s.test/2",
         .link = "",
         .error = "service said: http://s.test/1"},
        {.status = 200, .text = "http://", .link = "", .error = "service said: http://"},
        {.status = 200, .text = "mailto:a@b", .link = "", .error = "service said: mailto:a@b"},
        {.status = 200, .text = "", .link = "", .error = "empty answer (HTTP 200)"},
        {.status = 302,
         .text = "http://s.test/1",
         .link = "",
         .error = "HTTP 302: http://s.test/1"},
        {.status = 0, .text = "", .link = "", .error = "HTTP 0"},
        {.status = 200, .text = "\xFF\xFE", .link = "", .error = "service said: \\xff\\xfe"},
        {.status = 200,
         .text = std::string(300, 'x'),
         .link = "",
         .error = "service said: " + std::string(253, 'x') + "..."},
        // What a terminal would act on is shown escaped, and an escape is never cut apart.
        {.status = 200,
         .text = "\x1b]0;pwned\x07\x1b[2J",
         .link = "",
         .error = "service said: \\x1b]0;pwned\\x07\\x1b[2J"},
        {.status = 400,
         .text = "\x1b[2K\x1b[1Ghttps://evil.test/x",
         .link = "",
         .error = "HTTP 400: \\x1b[2K\\x1b[1Ghttps://evil.test/x"},
        {.status = 200,
         .text = "a\xe2\x80\xae"
                 "b\xc2\x9b",
         .link = "",
         .error = "service said: a\\u202eb\\u009b"},
        {.status = 200,
         .text = std::string(251, 'x') + "\x1byz",
         .link = "",
         .error = "service said: " + std::string(251, 'x') + "..."},
        // A link holding a control character beyond C0 is no link either.
        {.status = 200,
         .text = "http://s.test/\xe2\x80\xae"
                 "1",
         .link = "",
         .error = "service said: http://s.test/\\u202e1"},
        {.status = 200,
         .text = "http://s.test/\xc2\x85",
         .link = "",
         .error = "service said: http://s.test/\\u0085"},
    };
    for (const Row& row : plain_rows) {
        SCOPED_TRACE(row.text);
        // The plain reader takes only the status and the reply text.
        const Result<std::string> reading = read_plain_reply(row.status, row.text);
        EXPECT_EQ(link_of(reading), row.link);
        EXPECT_EQ(error_of(reading), row.error);
    }
    // Escaped slashes are unescaped. Of two "url" keys the last wins, but only if it is a string.
    // Blanks inside the value are trimmed. A "url" inside a nested object is ignored, while a
    // top-level one after nested arrays is taken. Malformed JSON or invalid bytes are refused and
    // quoted.
    const Row keyed_rows[] = {
        {.status = 200,
         .text = R"({"url":"http:\/\/k.test\/1"})",
         .link = "http://k.test/1",
         .error = std::nullopt},
        {.status = 200,
         .text = R"({"url":"http://k.test/1","url":"http://k.test/2"})",
         .link = "http://k.test/2",
         .error = std::nullopt},
        {.status = 200,
         .text = R"({"url":" http://k.test/1 "})",
         .link = "http://k.test/1",
         .error = std::nullopt},
        {.status = 200, .text = R"({"url":5})", .link = "", .error = R"(service said: {"url":5})"},
        {.status = 200,
         .text = R"(["http://k.test/1"])",
         .link = "",
         .error = R"(service said: ["http://k.test/1"])"},
        {.status = 200,
         .text = R"({"url":"http://k.test/1")",
         .link = "",
         .error = R"(service said: {"url":"http://k.test/1")"},
        {.status = 200,
         .text = "{\"url\":\"\xFF\"}",
         .link = "",
         .error = "service said: {\"url\":\"\\xff\"}"},
        {.status = 200,
         .text = R"({"url":"http://k.test/1","url":5})",
         .link = "",
         .error = R"(service said: {"url":"http://k.test/1","url":5})"},
        {.status = 200,
         .text = R"({"a":{"url":"http://k.test/1"}})",
         .link = "",
         .error = R"(service said: {"a":{"url":"http://k.test/1"}})"},
        {.status = 200,
         .text = R"({"a":[{"url":1}],"url":"http://k.test/1"})",
         .link = "http://k.test/1",
         .error = std::nullopt},
        {.status = 500,
         .text = R"({"url":"http://k.test/1"})",
         .link = "",
         .error = R"(HTTP 500: {"url":"http://k.test/1"})"},
    };
    for (const Row& row : keyed_rows) {
        SCOPED_TRACE(row.text);
        const Result<std::string> reading = read_keyed_reply(row.status, row.text);
        EXPECT_EQ(link_of(reading), row.link);
        EXPECT_EQ(error_of(reading), row.error);
    }
    // read_cut_link takes the status, the link already found in the page (empty for none), and the
    // page. A non-2xx reason quotes the page's first line only.
    EXPECT_EQ(error_of(read_cut_link(200, "", "<html>")), "no short link in the page (HTTP 200)");
    EXPECT_EQ(link_of(read_cut_link(200, "http://t.cn/x", "<html>")), "http://t.cn/x");
    EXPECT_EQ(error_of(read_cut_link(404, "", "Not here\n<html>")), "HTTP 404: Not here");
}

// Each kind of refusal has its own code, whatever the reply's words.
TEST(ServiceReplyTest, ARefusalSaysItsKindInItsCode) {
    // Each reading is paired with the code its failure must carry. The words of the reply play no
    // part.
    const std::pair<Result<std::string>, std::string_view> rows[] = {
        {read_plain_reply(404, "Not here"), kUnsuccessfulStatus},
        {read_plain_reply(302, "http://s.test/1"), kUnsuccessfulStatus},
        {read_plain_reply(200, " \r\n"), kEmptyReply},
        {read_plain_reply(200, "mailto:a@b"), kNoLinkInReply},
        {read_keyed_reply(200, R"({"url":5})"), kNoLinkInReply},
        {read_keyed_reply(500, R"({"url":"http://k.test/1"})"), kUnsuccessfulStatus},
        {read_cut_link(200, " ", "<html>"), kNoLinkInPage},
        {read_cut_link(200, "ftp://t.cn/x", "<html>"), kNoLinkInReply},
    };
    for (const auto& [reading, code] : rows) {
        SCOPED_TRACE(code);
        // Every row must be a failure before its code can be read.
        ASSERT_FALSE(reading);
        EXPECT_EQ(reading.failure().code, code);
    }
}

// A reply is read from its first 64 KiB and 32 levels deep: past either bound it is refused
// unread, and the memory a hostile reply can cost stays bounded.
TEST(ServiceReplyTest, KeyedRepliesAreReadWithinTheirBounds) {
    // The object is padded to exactly size bytes: the fixed start, then x's, then the closing
    // quote and brace, which are the two bytes subtracted.
    const auto padded = [](std::size_t size) {
        const std::string start = R"({"url":"http://k.test/1","pad":")";
        return start + std::string(size - start.size() - 2, 'x') + "\"}";
    };
    // At exactly the bound the reply is read. One byte more and it yields no link.
    EXPECT_EQ(link_of(read_keyed_reply(200, padded(kServiceReplyBytes))), "http://k.test/1");
    EXPECT_EQ(link_of(read_keyed_reply(200, padded(kServiceReplyBytes + 1))), "");
    // This gives depth − 1 nested arrays. Placed inside the object, which adds one level, the
    // value reaches exactly depth levels.
    const auto nested = [](std::size_t depth) {
        return std::string(depth - 1, '[') + std::string(depth - 1, ']');
    };
    const auto with = [](const std::string& value) {
        return R"({"url":"http://k.test/1","deep":)" + value + "}";
    };
    EXPECT_EQ(link_of(read_keyed_reply(200, with(nested(kMaxReplyDepth)))), "http://k.test/1");
    EXPECT_EQ(link_of(read_keyed_reply(200, with(nested(kMaxReplyDepth + 1)))), "");
    // A reply of nothing but nesting is refused with its first bytes as the reason.
    const Result<std::string> deep = read_keyed_reply(200, std::string(5'000'000, '['));
    EXPECT_EQ(link_of(deep), "");
    EXPECT_EQ(error_of(deep), "service said: " + std::string(253, '[') + "...");
}

}  // namespace
}  // namespace brevora::cli
