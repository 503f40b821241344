// The readers of untrusted input: input lines, refresh values and pages, service replies;
// and the three output formats.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/input_lines.h"
#include "cli/meta_refresh.h"
#include "cli/output_format.h"
#include "cli/service_reply.h"
#include "text/control_escape.h"

namespace brevora::cli {
namespace {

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
        // PrintToString keeps the NUL and raw bytes of a row readable in the trace.
        SCOPED_TRACE(testing::PrintToString(row.line));
        const auto item = read_input_line(row.line);
        ASSERT_EQ(item.has_value(), row.text.has_value());
        if (item) {
            EXPECT_EQ(item->text, *row.text);
            EXPECT_EQ(item->address, row.address);
        }
    }
}

// From arguments, total already counts only the two usable entries of four. A stream is read as it
// goes, so total reports none, yet next skips the same blank and comment lines.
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

// The delay is digits with an optional fraction, followed by ; or , then an optional url= in any
// case with spaces around =. The address may be single- or double-quoted, and an unclosed quote
// runs to the end. Without url=, the rest is the address, so urlx counts. An empty address, a
// missing separator or a delay such as 5x or . gives nullopt.
TEST(RefreshTargetTest, ReadsTheAddressAfterTheDelay) {
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"0; url=http://a.test/", "http://a.test/"},
        {"0;URL=/x", "/x"},
        {"5 ; Url = 'y z' ", "y z"},
        {"0;url=\"/q\"", "/q"},
        {"1.5, url=/d", "/d"},
        {"0; http://a.test/", "http://a.test/"},
        {"0;url=", std::nullopt},
        {"0", std::nullopt},
        {"0;", std::nullopt},
        {"url=/x", std::nullopt},
        {"5x; url=/x", std::nullopt},
        {".; url=/x", std::nullopt},
        {"", std::nullopt},
        {"0; url='unterminated", "unterminated"},
        {"0; urlx", "urlx"},
        {"\xFF\xFE", std::nullopt},
    };
    for (const auto& [value, target] : rows) {
        SCOPED_TRACE(value);
        EXPECT_EQ(refresh_target(value), target);
    }
}

// The first meta element with http-equiv refresh wins, matched in any case and attribute order,
// with quoted or bare values. Comments and elements such as metadata are passed over. Named,
// decimal and hex references in content are decoded, even the ; and = of the value itself. A
// refresh with no usable target is skipped for the next one. A cut-off element still yields its
// target.
TEST(MetaRefreshTest, FindsTheFirstRefreshElement) {
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {R"(<meta http-equiv="refresh" content="0;url=/a">)", "/a"},
        {R"(<META HTTP-EQUIV='Refresh' CONTENT='0; URL=http://b.test/'/>)", "http://b.test/"},
        {R"(<meta content="3;url=/c" http-equiv=refresh>)", "/c"},
        {R"(<meta http-equiv="refresh" content="0;url=/d?a=1&amp;b=2">)", "/d?a=1&b=2"},
        {R"(<meta http-equiv="refresh" content="0;url=/d?a=1&#038;b=2&#x26;c=&#233;">)",
         "/d?a=1&b=2&c=\xC3\xA9"},
        {R"(<meta http-equiv="refresh" content="0&#59;url&#x3D;&#39;/q&#39;">)", "/q"},
        {R"(<meta http-equiv="refresh" content="0;url=&quot;/e&quot;">)", "/e"},
        {R"(<!-- <meta http-equiv="refresh" content="0;url=/no"> --><p>)", std::nullopt},
        {R"(<meta name="x" content="0;url=/no">)", std::nullopt},
        {R"(<metadata http-equiv="refresh" content="0;url=/no">)", std::nullopt},
        {R"(<meta http-equiv="refresh" content="5">)", std::nullopt},
        {R"(<meta http-equiv="refresh" content="0;url=/f"><meta http-equiv="refresh" content="0;url=/g">)",
         "/f"},
        {R"(<meta http-equiv="refresh" content="bad"><meta http-equiv="refresh" content="0;url=/h">)",
         "/h"},
        {R"(<meta http-equiv="refresh" content="0;url=/cut)", "/cut"},
        {"<meta", std::nullopt},
        {"<meta http-equiv=", std::nullopt},
        {"<!--", std::nullopt},
        {"", std::nullopt},
        {"plain text, no markup", std::nullopt},
    };
    for (const auto& [html, target] : rows) {
        SCOPED_TRACE(html);
        EXPECT_EQ(meta_refresh_target(html), target);
    }
}

TEST(ServiceReplyTest, OneWebAddressOnlyOn2xx) {
    struct Row {
        int status;
        std::string text;
        std::string link;
        std::optional<std::string> error;
    };
    // A 2xx body counts only when, trimmed, it is one http or https address with a host and no
    // control character. Anything else becomes an error quoting the body with controls escaped; a
    // non-2xx status is named before it. The quote keeps 253 characters plus "...". An escape that
    // would cross that bound is dropped whole: after 251 x's, the ESC is cut along with the rest.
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
    // The top-level url must be a string address. Escaped slashes are read, the last of a repeated
    // key counts, and surrounding spaces are trimmed. A nested url counts for nothing. A number,
    // an array, broken JSON or invalid UTF-8 fails, quoting the raw body. Since the last key wins,
    // url followed by url:5 fails.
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
    // A non-empty second argument comes back as the link. With none, the error names the status. A
    // non-2xx error quotes only the page's first line.
    EXPECT_EQ(read_cut_link(200, "", "<html>").error, "no short link in the page (HTTP 200)");
    EXPECT_EQ(read_cut_link(200, "http://t.cn/x", "<html>").link, "http://t.cn/x");
    EXPECT_EQ(read_cut_link(404, "", "Not here\n<html>").error, "HTTP 404: Not here");
}

// A reply is read from its first 64 KiB and 32 levels deep: past either bound it is refused
// unread, and the memory a hostile reply can cost stays bounded.
TEST(ServiceReplyTest, KeyedRepliesAreReadWithinTheirBounds) {
    // Builds a reply of exactly size bytes: the prefix, x's, then the closing quote and brace,
    // which are the 2.
    const auto padded = [](std::size_t size) {
        const std::string start = R"({"url":"http://k.test/1","pad":")";
        return start + std::string(size - start.size() - 2, 'x') + "\"}";
    };
    // Exactly kServiceReplyBytes is read; one byte more and the whole reply is refused.
    EXPECT_EQ(read_keyed_reply(200, padded(kServiceReplyBytes)).link, "http://k.test/1");
    EXPECT_EQ(read_keyed_reply(200, padded(kServiceReplyBytes + 1)).link, "");
    // depth - 1 brackets, because the object made by with adds one level: nested(kMaxReplyDepth)
    // inside it reaches exactly kMaxReplyDepth.
    const auto nested = [](std::size_t depth) {
        return std::string(depth - 1, '[') + std::string(depth - 1, ']');
    };
    const auto with = [](const std::string& value) {
        return R"({"url":"http://k.test/1","deep":)" + value + "}";
    };
    EXPECT_EQ(read_keyed_reply(200, with(nested(kMaxReplyDepth))).link, "http://k.test/1");
    // One level too deep refuses the reply even though url comes before the nesting.
    EXPECT_EQ(read_keyed_reply(200, with(nested(kMaxReplyDepth + 1))).link, "");
    // A reply of nothing but nesting is refused with its first bytes as the reason.
    const ShortLinkReading deep = read_keyed_reply(200, std::string(5'000'000, '['));
    EXPECT_EQ(deep.link, "");
    EXPECT_EQ(deep.error, "service said: " + std::string(253, '[') + "...");
}

// Fills only the fields the output tests read. The JSON rows show what the others print: method
// GET, kind null, attempts 1.
Hop hop(std::string url, int status, std::string location) {
    Hop made;
    made.url = std::move(url);
    made.status = status;
    made.location = std::move(location);
    return made;
}

// Fills a record from its five fields; the JSON rows show last and canonical as null.
Record record(std::string input, std::string result, int status, std::vector<Hop> hops,
              std::optional<std::string> error) {
    Record made;
    made.input = std::move(input);
    made.result = std::move(result);
    made.status = status;
    made.hops = std::move(hops);
    made.error = std::move(error);
    return made;
}

TEST(OutputFormatTest, EachFormatWritesOneLine) {
    const Record resolved =
        record("a.test/x", "http://b.test/", 302, {hop("http://a.test/x", 302, "/")}, {});
    const Record failed = record("c\td", "", 0, {hop("http://c\td", 0, "")}, "could not connect");
    // plain writes only the result, and an empty line for a failure.
    EXPECT_EQ(format_record(OutputFormat::plain, resolved), "http://b.test/\n");
    EXPECT_EQ(format_record(OutputFormat::plain, failed), "\n");
    EXPECT_EQ(format_record(OutputFormat::tsv, resolved), "a.test/x\thttp://b.test/\n");
    // tsv writes input and result, escaping controls inside fields, so the tab in c\td shows as
    // \x09.
    EXPECT_EQ(format_record(OutputFormat::tsv, failed), "c\\x09d\t\n");
    EXPECT_EQ(format_record(OutputFormat::json, resolved),
              R"({"input":"a.test/x","result":"http://b.test/","status":302,)"
              R"("hops":[{"url":"http://a.test/x","method":"GET","status":302,"location":"/",)"
              R"("kind":null,"attempts":1}],"last":null,"canonical":null,"error":null})"
              "\n");
    // JSON writes every field: status 0, an empty result and an empty location become null, and
    // the tab stays a JSON \t.
    EXPECT_EQ(format_record(OutputFormat::json, failed),
              R"({"input":"c\td","result":null,"status":null,)"
              R"("hops":[{"url":"http://c\td","method":"GET","status":null,"location":null,)"
              R"("kind":null,"attempts":1}],"last":null,"canonical":null,)"
              R"("error":"could not connect"})"
              "\n");
    const Record not_utf8 = record("\xFF", "", 0, {}, "x");
    // A byte that is no UTF-8 becomes U+FFFD, so the JSON line still parses.
    EXPECT_EQ(nlohmann::json::parse(json_line(not_utf8))["input"], "\xEF\xBF\xBD");
}

// Untrusted text reaches standard output with its control characters escaped: as
// text/control_escape.h shows them in plain and TSV records, as JSON \u escapes in JSON.
TEST(OutputFormatTest, ControlCharactersAreEscapedInEveryFormat) {
    const std::string hostile = "\x1b]0;t\x07\x7f\xc2\x9b\x9b\xe2\x80\xae\t\r\n";
    const Record hostile_record =
        record("in" + hostile, "http://r.test/" + hostile, 302,
               {hop("http://a.test/" + hostile, 302, "/" + hostile)}, "why" + hostile);
    const std::string shown = "\\x1b]0;t\\x07\\x7f\\u009b\\x9b\\u202e\\x09\\x0d\\x0a";
    EXPECT_EQ(plain_line(hostile_record), "http://r.test/" + shown + "\n");
    EXPECT_EQ(tsv_line(hostile_record), "in" + shown + "\thttp://r.test/" + shown + "\n");
    EXPECT_EQ(failure_message(hostile_record), "in" + shown + ": why" + shown);
    const std::string json = json_line(hostile_record);
    // Without its final newline, the JSON line must hold no raw control character; the parse below
    // then checks that every character survives.
    EXPECT_FALSE(holds_controls(std::string_view(json).substr(0, json.size() - 1))) << json;
    const auto parsed = nlohmann::json::parse(json);
    // The raw C1 byte is no UTF-8: it becomes U+FFFD; every other character is kept.
    const std::string kept = "\x1b]0;t\x07\x7f\xc2\x9b\xef\xbf\xbd\xe2\x80\xae\t\r\n";
    EXPECT_EQ(parsed["input"], "in" + kept);
    EXPECT_EQ(parsed["result"], "http://r.test/" + kept);
    EXPECT_EQ(parsed["hops"][0]["location"], "/" + kept);
    EXPECT_EQ(parsed["error"], "why" + kept);
    EXPECT_NE(json.find(std::string(R"(\u001b]0;t\u0007\u007f\u009b)") + "\xef\xbf\xbd" +
                        R"(\u202e\t\r\n)"),
              std::string::npos)
        << json;
}

// --chain and --status: the fields a plain or TSV line gets, for chains that end every way.
TEST(OutputFormatTest, ChainAndStatusFields) {
    const std::vector<Hop> three = {hop("http://a.test/x", 301, "http://b.test/"),
                                    hop("http://b.test/", 302, "/y"),
                                    hop("http://b.test/y", 200, "")};
    const Record resolved = record("a.test/x", "http://b.test/y", 200, three, {});
    // A chain that failed at its third hop: the addresses so far, then an empty result.
    std::vector<Hop> cut = three;
    // Status 0 marks the hop that got no answer, yet its address still enters the chain.
    cut.back().status = 0;
    const Record failed = record("a.test/x", "", 0, cut, "at hop 3 (...): timed out");
    // Without -L: one hop, and the result is the Location no request was made for.
    const Record one_hop =
        record("a.test/x", "http://b.test/", 301, {hop("http://a.test/x", 301, "/")}, {});
    // A chain whose single page is its own result; a link that could not be asked at all.
    const Record own_page =
        record("a.test/p", "http://a.test/p", 404, {hop("http://a.test/p", 404, "")}, {});
    const Record refused = record("ftp://a.test/", "", 0, {}, "refused scheme (ftp)");
    // A Location pointing back at its own address, without -L: its result is written.
    const Record to_itself =
        record("a.test/x", "http://a.test/x", 302, {hop("http://a.test/x", 302, "/x")}, {});
    struct Row {
        const char* name;
        const Record& record;
        OutputFormat format;
        OutputColumns columns;
        std::string line;
    };
    // The input takes the place of the first hop's address. resolved writes input, b.test/ and
    // b.test/y, its result being the last address, written once. failed writes both addresses,
    // then an empty result field. one_hop and to_itself write input and result. refused writes
    // input and an empty field. --status appends the status, empty for a failure.
    const Row rows[] = {
        {"chain",
         resolved,
         OutputFormat::plain,
         {.chain = true},
         "a.test/x\thttp://b.test/\thttp://b.test/y\n"},
        {"chain with --tsv",
         resolved,
         OutputFormat::tsv,
         {.chain = true},
         "a.test/x\thttp://b.test/\thttp://b.test/y\n"},
        {"chain and status",
         resolved,
         OutputFormat::plain,
         {.chain = true, .status = true},
         "a.test/x\thttp://b.test/\thttp://b.test/y\t200\n"},
        {"failed chain",
         failed,
         OutputFormat::plain,
         {.chain = true},
         "a.test/x\thttp://b.test/\thttp://b.test/y\t\n"},
        {"failed chain and status",
         failed,
         OutputFormat::plain,
         {.chain = true, .status = true},
         "a.test/x\thttp://b.test/\thttp://b.test/y\t\t\n"},
        {"one hop", one_hop, OutputFormat::plain, {.chain = true}, "a.test/x\thttp://b.test/\n"},
        {"own page",
         own_page,
         OutputFormat::plain,
         {.chain = true, .status = true},
         "a.test/p\thttp://a.test/p\t404\n"},
        {"to itself",
         to_itself,
         OutputFormat::plain,
         {.chain = true},
         "a.test/x\thttp://a.test/x\n"},
        {"nothing asked", refused, OutputFormat::plain, {.chain = true}, "ftp://a.test/\t\n"},
        {"status", resolved, OutputFormat::plain, {.status = true}, "http://b.test/y\t200\n"},
        {"status of a failure", failed, OutputFormat::plain, {.status = true}, "\t\n"},
        {"tsv status",
         resolved,
         OutputFormat::tsv,
         {.status = true},
         "a.test/x\thttp://b.test/y\t200\n"},
        {"tsv status of a failure", failed, OutputFormat::tsv, {.status = true}, "a.test/x\t\t\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(format_record(row.format, row.record, row.columns), row.line);
    }
    // JSON holds every field whatever the columns.
    EXPECT_EQ(format_record(OutputFormat::json, resolved, {.chain = true, .status = true}),
              json_line(resolved));
}

// Every address of a chain comes from a server: each field shows its controls escaped, so
// that a tab or line break in one cannot shift the columns or split the line.
TEST(OutputFormatTest, ChainFieldsAreEscaped) {
    const Record hostile = record(
        "in\t1", "", 0,
        {hop("http://a.test/", 302, ""), hop("http://a.test/\t\n\x1b[2J\xe2\x80\xae", 0, "")}, "x");
    // Every field is escaped: the input's tab, and the failed hop's tab, LF, ESC and bidi
    // character. The first hop's address is replaced by the input. The ending matches the failed
    // chain and status row: an empty result, then an empty status.
    EXPECT_EQ(chain_line(hostile, true), "in\\x091\thttp://a.test/\\x09\\x0a\\x1b[2J\\u202e\t\t\n");
}

TEST(OutputFormatTest, AFailureMessageCutsALongInput) {
    const Record long_input = record(std::string(1000, 'a'), "", 0, {}, "could not connect");
    // A long input is cut to 253 characters plus "...", as a quoted reply is, while the reason
    // after it stays whole.
    EXPECT_EQ(failure_message(long_input), std::string(253, 'a') + "...: could not connect");
}

}  // namespace
}  // namespace brevora::cli
