// Addresses cut out of free text the way people write them around an address.

#include "text/link_extract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevora {
namespace {

// extract_links returns views into text, so each is copied into a string, letting rows compare by
// value.
std::vector<std::string> links_in(std::string_view text) {
    std::vector<std::string> links;
    for (const std::string_view link : extract_links(text)) {
        links.emplace_back(link);
    }
    return links;
}

TEST(LinkExtractTest, RealLookingLines) {
    // Each row is a line of text and the addresses expected from it, in order. Trailing
    // punctuation and brackets or quotes opened before the address are cut off, while balanced
    // parentheses and brackets inside it stay. An ASCII letter or digit right before the scheme
    // stops an address from starting, and ftp and mailto are not taken. The NUL row passes its
    // length, 20, so both embedded NULs stay in the string.
    const std::pair<std::string, std::vector<std::string>> rows[] = {
        {"http://a.b/c", {"http://a.b/c"}},
        {"(see http://a.b/c).", {"http://a.b/c"}},
        {"Read this: https://t.test/AbC, then that: https://t.test/dEf; ok?",
         {"https://t.test/AbC", "https://t.test/dEf"}},
        {"Wow https://x.test/a!!! Really https://x.test/b?",
         {"https://x.test/a", "https://x.test/b"}},
        {"ends with a colon https://x.test/a: and a star https://x.test/b*",
         {"https://x.test/a", "https://x.test/b"}},
        {"https://x.test/search?q=a+b&lang=en#top.", {"https://x.test/search?q=a+b&lang=en#top"}},
        // Markdown and angle brackets.
        {"see [the docs](https://d.test/x/y) and [more](http://d.test/z \"title\")",
         {"https://d.test/x/y", "http://d.test/z"}},
        {"[https://d.test/a](https://d.test/a)", {"https://d.test/a", "https://d.test/a"}},
        {"<http://x.test/y>", {"http://x.test/y"}},
        {"Name <https://x.test/y>, mailed", {"https://x.test/y"}},
        {"<a href=\"https://x.test/h\">link</a>", {"https://x.test/h"}},
        // Parentheses that belong to the address.
        {"https://en.wikipedia.org/wiki/Foo_(bar)", {"https://en.wikipedia.org/wiki/Foo_(bar)"}},
        {"(https://en.wikipedia.org/wiki/Foo_(bar))", {"https://en.wikipedia.org/wiki/Foo_(bar)"}},
        {"see https://en.wikipedia.org/wiki/Foo_(bar).",
         {"https://en.wikipedia.org/wiki/Foo_(bar)"}},
        {"[w](https://en.wikipedia.org/wiki/Foo_(bar))",
         {"https://en.wikipedia.org/wiki/Foo_(bar)"}},
        {"http://x.test/a[1]/b{2}", {"http://x.test/a[1]/b{2}"}},
        {"{\"u\": \"http://x.test/j\"}", {"http://x.test/j"}},
        {"[http://x.test/in]", {"http://x.test/in"}},
        {"http://[::1]:8080/v6", {"http://[::1]:8080/v6"}},
        // Quotes.
        {"'https://x.test/s' and \"https://x.test/d\" and `https://x.test/b`",
         {"https://x.test/s", "https://x.test/d", "https://x.test/b"}},
        {"it's at https://x.test/it's", {"https://x.test/it's"}},
        {"\xE2\x80\x9Chttps://x.test/q\xE2\x80\x9D", {"https://x.test/q"}},
        {"\xC2\xABhttps://x.test/g\xC2\xBB", {"https://x.test/g"}},
        {"\xE8\xA7\x81https://x.test/cjk\xE3\x80\x82\xE8\xB0\xA2", {"https://x.test/cjk"}},
        {"https://x.test/\xC3\xA4\xC3\xB6", {"https://x.test/\xC3\xA4\xC3\xB6"}},
        {"a\xC2\xA0https://x.test/nb\xC2\xA0z", {"https://x.test/nb"}},
        // Controls and marks that would change what a terminal shows end an address.
        {"https://x.test/a\xE2\x80\xAEgpj.exe", {"https://x.test/a"}},
        {"https://x.test/b\xE2\x81\xA6x", {"https://x.test/b"}},
        {"https://x.test/c\xC2\x85x", {"https://x.test/c"}},
        {"https://x.test/d\xE2\x80\x8Bx", {"https://x.test/d"}},
        {"https://x.test/e\xE2\x80\xA8x", {"https://x.test/e"}},
        {"https://x.test/\xE2\x80\x94\xE2\x82\xAC\xC2\xA9",
         {"https://x.test/\xE2\x80\x94\xE2\x82\xAC\xC2\xA9"}},
        // Scheme case and what is no address.
        {"HTTPS://X.TEST/Up", {"HTTPS://X.TEST/Up"}},
        {"xhttp://x.test/no 1http://x.test/no", {}},
        {"url=http://x.test/yes", {"http://x.test/yes"}},
        {"ftp://x.test/f mailto:a@x.test", {}},
        {"http:// nothing, http:///path, https://. and http:", {}},
        {"http://http://x.test/", {"http://http://x.test/"}},
        {"tab\thttp://x.test/t\tnext", {"http://x.test/t"}},
        {std::string("nul\0http://x.test/n\0", 20), {"http://x.test/n"}},
        {"", {}},
        {"no links here, just hhhh HHHH http", {}},
    };
    for (const auto& [line, links] : rows) {
        // PrintToString shows escaped bytes and embedded NULs in the failure label.
        SCOPED_TRACE(testing::PrintToString(line));
        EXPECT_EQ(links_in(line), links);
    }
}

// Posts as they are written on Chinese and Japanese sites: full-width marks stand right
// against an address, with no space, and are never part of it.
TEST(LinkExtractTest, ChineseAndJapanesePosts) {
    // Full-width brackets, quotes, commas, stops, colons and an ideographic space end an address
    // even with no space before them, while a katakana middle dot inside a path stays part of it.
    // A multi-byte mark cut off at the very end of the text is kept. A stray continuation byte
    // stays in the address until a following full-width comma ends it.
    const std::pair<std::string, std::vector<std::string>> rows[] = {
        {"转发微博：详情见https://t.cn/A6xYz9，快来看！", {"https://t.cn/A6xYz9"}},
        {"#新品发布# 官网链接（https://www.example.cn/p/123）。", {"https://www.example.cn/p/123"}},
        {"原文在这里→https://weibo.example/1234567/Abc。谢谢分享！",
         {"https://weibo.example/1234567/Abc"}},
        {"两个地址：https://a.example/1、https://b.example/2。",
         {"https://a.example/1", "https://b.example/2"}},
        {"真的吗？https://t.cn/Q1？我不信……", {"https://t.cn/Q1"}},
        {"快看https://t.cn/Q2！！", {"https://t.cn/Q2"}},
        {"等等https://t.cn/Q3…", {"https://t.cn/Q3"}},
        {"【转】《https://news.example/a》【完】", {"https://news.example/a"}},
        {"他说“https://x.example/quote”然后走了", {"https://x.example/quote"}},
        {"引用‘https://x.example/single’完", {"https://x.example/single"}},
        {"〈https://x.example/angle〉", {"https://x.example/angle"}},
        {"链接：https://x.example/colon；下一个", {"https://x.example/colon"}},
        {"中文路径https://zh.wikipedia.org/wiki/中文，很长",
         {"https://zh.wikipedia.org/wiki/中文"}},
        // Japanese.
        {"詳しくはこちら「https://example.jp/news/123」をご覧ください。",
         {"https://example.jp/news/123"}},
        {"『https://example.jp/a』と『https://example.jp/b』",
         {"https://example.jp/a", "https://example.jp/b"}},
        {"ブログ更新しました！https://ameblo.example/entry-1.html　#日記",
         {"https://ameblo.example/entry-1.html"}},
        {"新作です（https://example.jp/item?id=5）よろしく", {"https://example.jp/item?id=5"}},
        {"レオナルド・ダ・ヴィンチ→https://ja.wikipedia.org/wiki/レオナルド・ダ・ヴィンチ。",
         {"https://ja.wikipedia.org/wiki/レオナルド・ダ・ヴィンチ"}},
        {"https://example.jp/a、https://example.jp/b、",
         {"https://example.jp/a", "https://example.jp/b"}},
        // Half-width forms and a mark cut off at the end of the text.
        {"｢https://example.jp/half｣", {"https://example.jp/half"}},
        {"https://example.jp/cut\xE3\x80", {"https://example.jp/cut\xE3\x80"}},
        {"https://example.jp/lone\x80\xE3\x80\x81", {"https://example.jp/lone\x80"}},
        {"「」（）、。", {}},
    };
    for (const auto& [line, links] : rows) {
        SCOPED_TRACE(testing::PrintToString(line));
        // The same check as RealLookingLines, labelled per line so a failure names its post.
        EXPECT_EQ(links_in(line), links);
    }
}

}  // namespace
}  // namespace brevora
