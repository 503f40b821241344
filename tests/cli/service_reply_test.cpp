// What a shortening service's reply gives: one web address, or why there is none; read
// within bounds whatever the service sends.

#include <gtest/gtest.h>

#include "cli/service_reply.h"

namespace brevora::cli {
namespace {

TEST(ServiceReplyTest, OneWebAddressOnlyOn2xx) {
    struct Row {
        int status;
        std::string text;
        std::string link;
        std::optional<std::string> error;
    };
    const Row plain_rows[] = {
        {200, "http://s.test/1", "http://s.test/1", std::nullopt},
        {201, "  https://s.test/1\n", "https://s.test/1", std::nullopt},
        {200, "HTTP://S.TEST/1", "HTTP://S.TEST/1", std::nullopt},
        {200, "http://s.test/1\nhttp://s.test/2", "", "service said: http://s.test/1"},
        {200, "http://", "", "service said: http://"},
        {200, "mailto:a@b", "", "service said: mailto:a@b"},
        {200, "", "", "empty answer (HTTP 200)"},
        {302, "http://s.test/1", "", "HTTP 302: http://s.test/1"},
        {0, "", "", "HTTP 0"},
        {200, "\xFF\xFE", "", "service said: \\xff\\xfe"},
        {200, std::string(300, 'x'), "", "service said: " + std::string(253, 'x') + "..."},
        // What a terminal would act on is shown escaped, and an escape is never cut apart.
        {200, "\x1b]0;pwned\x07\x1b[2J", "", "service said: \\x1b]0;pwned\\x07\\x1b[2J"},
        {400, "\x1b[2K\x1b[1Ghttps://evil.test/x", "",
         "HTTP 400: \\x1b[2K\\x1b[1Ghttps://evil.test/x"},
        {200,
         "a\xe2\x80\xae"
         "b\xc2\x9b",
         "", "service said: a\\u202eb\\u009b"},
        {200, std::string(251, 'x') + "\x1byz", "",
         "service said: " + std::string(251, 'x') + "..."},
        // A link holding a control character beyond C0 is no link either.
        {200,
         "http://s.test/\xe2\x80\xae"
         "1",
         "", "service said: http://s.test/\\u202e1"},
        {200, "http://s.test/\xc2\x85", "", "service said: http://s.test/\\u0085"},
    };
    for (const Row& row : plain_rows) {
        SCOPED_TRACE(row.text);
        const ShortLinkReading reading = read_plain_reply(row.status, row.text);
        EXPECT_EQ(reading.link, row.link);
        EXPECT_EQ(reading.error, row.error);
    }
    const Row keyed_rows[] = {
        {200, R"({"url":"http:\/\/k.test\/1"})", "http://k.test/1", std::nullopt},
        {200, R"({"url":"http://k.test/1","url":"http://k.test/2"})", "http://k.test/2",
         std::nullopt},
        {200, R"({"url":" http://k.test/1 "})", "http://k.test/1", std::nullopt},
        {200, R"({"url":5})", "", R"(service said: {"url":5})"},
        {200, R"(["http://k.test/1"])", "", R"(service said: ["http://k.test/1"])"},
        {200, R"({"url":"http://k.test/1")", "", R"(service said: {"url":"http://k.test/1")"},
        {200, "{\"url\":\"\xFF\"}", "", "service said: {\"url\":\"\\xff\"}"},
        {200, R"({"url":"http://k.test/1","url":5})", "",
         R"(service said: {"url":"http://k.test/1","url":5})"},
        {200, R"({"a":{"url":"http://k.test/1"}})", "",
         R"(service said: {"a":{"url":"http://k.test/1"}})"},
        {200, R"({"a":[{"url":1}],"url":"http://k.test/1"})", "http://k.test/1", std::nullopt},
        {500, R"({"url":"http://k.test/1"})", "", R"(HTTP 500: {"url":"http://k.test/1"})"},
    };
    for (const Row& row : keyed_rows) {
        SCOPED_TRACE(row.text);
        const ShortLinkReading reading = read_keyed_reply(row.status, row.text);
        EXPECT_EQ(reading.link, row.link);
        EXPECT_EQ(reading.error, row.error);
    }
    EXPECT_EQ(read_cut_link(200, "", "<html>").error, "no short link in the page (HTTP 200)");
    EXPECT_EQ(read_cut_link(200, "http://t.cn/x", "<html>").link, "http://t.cn/x");
    EXPECT_EQ(read_cut_link(404, "", "Not here\n<html>").error, "HTTP 404: Not here");
}

// A reply is read from its first 64 KiB and 32 levels deep: past either bound it is refused
// unread, and the memory a hostile reply can cost stays bounded.
TEST(ServiceReplyTest, KeyedRepliesAreReadWithinTheirBounds) {
    const auto padded = [](std::size_t size) {
        const std::string start = R"({"url":"http://k.test/1","pad":")";
        return start + std::string(size - start.size() - 2, 'x') + "\"}";
    };
    EXPECT_EQ(read_keyed_reply(200, padded(kServiceReplyBytes)).link, "http://k.test/1");
    EXPECT_EQ(read_keyed_reply(200, padded(kServiceReplyBytes + 1)).link, "");
    const auto nested = [](std::size_t depth) {
        return std::string(depth - 1, '[') + std::string(depth - 1, ']');
    };
    const auto with = [](const std::string& value) {
        return R"({"url":"http://k.test/1","deep":)" + value + "}";
    };
    EXPECT_EQ(read_keyed_reply(200, with(nested(kMaxReplyDepth))).link, "http://k.test/1");
    EXPECT_EQ(read_keyed_reply(200, with(nested(kMaxReplyDepth + 1))).link, "");
    // A reply of nothing but nesting is refused with its first bytes as the reason.
    const ShortLinkReading deep = read_keyed_reply(200, std::string(5'000'000, '['));
    EXPECT_EQ(deep.link, "");
    EXPECT_EQ(deep.error, "service said: " + std::string(253, '[') + "...");
}

}  // namespace
}  // namespace brevora::cli
