/*
 * Tests the header helpers used by the request-object path: the method index table,
 * add_default_request_headers, normalise_header_block, header_line_name and header_line_value, and
 * apply_header_block. apply_header_block is observed through applied, which wraps a
 * RecordingRequest in an AutomationObject and returns its logged call lines. The gbk helper builds
 * double-byte test text, which lets the cases check that bytes after a lead byte are never read as
 * separate ASCII characters.
 */
#include "net/request_headers.h"

#include <gtest/gtest.h>

#include "net/http_method.h"
#include "platform/automation/automation_object.h"
#include "tests/net/recording_request.h"
#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::gbk;

// Each expected default starts with CR LF because it is appended as a new line after whatever text
// came before.
const std::string kAccept = "\r\nAccept: */*";
const std::string kLanguage = "\r\nAccept-Language: zh-cn";
const std::string kAgent = "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
const std::string kContentType = "\r\nContent-Type: application/x-www-form-urlencoded";
const std::string kUrl = "http://u:8080/a?b=1";
const std::string kReferer = "\r\nReferer: " + kUrl;

// Indexes 0 to 7 map to the table; 8, -1 and INT32_MIN all fall back to 0, so both the index and
// the text read as GET.
TEST(HttpMethod, IndexesOutsideTheTableMeanGet) {
    const struct {
        int method;
        int checked;
        std::string_view text;
    } cases[] = {
        {0, 0, "GET"},     {1, 1, "POST"},   {2, 2, "HEAD"},        {3, 3, "PUT"},
        {4, 4, "OPTIONS"}, {5, 5, "DELETE"}, {6, 6, "TRACE"},       {7, 7, "CONNECT"},
        {8, 0, "GET"},     {-1, 0, "GET"},   {INT32_MIN, 0, "GET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(checked_http_method(c.method), c.checked);
        EXPECT_EQ(http_method_text(c.method), c.text);
    }
}

TEST(AddDefaultRequestHeaders, AppendsEachMissingLineAfterTheCallersText) {
    // Defaults go in a fixed order: Accept, Referer, Accept-Language, User-Agent, then
    // Content-Type for POST only. Each default is skipped when its name plus colon appears
    // anywhere in the text built so far, in any case. That is why "X-Accept:" blocks Accept, and a
    // probe inside a value or inside the Referer address still counts. "Accept-Language:" does not
    // block Accept, because the colon is part of the probe.
    const struct {
        const char* name;
        std::string headers;
        std::string url;
        int method;
        std::string expected;
    } cases[] = {
        {.name = "empty GET",
         .headers = "",
         .url = kUrl,
         .method = kHttpGet,
         .expected = kAccept + kReferer + kLanguage + kAgent},
        {.name = "POST adds Content-Type last",
         .headers = "",
         .url = kUrl,
         .method = kHttpPost,
         .expected = kAccept + kReferer + kLanguage + kAgent + kContentType},
        {.name = "PUT adds no Content-Type",
         .headers = "",
         .url = kUrl,
         .method = kHttpPut,
         .expected = kAccept + kReferer + kLanguage + kAgent},
        {.name = "index outside the table",
         .headers = "",
         .url = kUrl,
         .method = 9,
         .expected = kAccept + kReferer + kLanguage + kAgent},
        {.name = "caller's lines first",
         .headers = "X: 1",
         .url = kUrl,
         .method = kHttpGet,
         .expected = "X: 1" + kAccept + kReferer + kLanguage + kAgent},
        {.name = "lower-case user-agent",
         .headers = "user-agent: me",
         .url = kUrl,
         .method = kHttpGet,
         .expected = "user-agent: me" + kAccept + kReferer + kLanguage},
        {.name = "X-Accept holds the Accept probe",
         .headers = "X-Accept: y",
         .url = kUrl,
         .method = kHttpGet,
         .expected = "X-Accept: y" + kReferer + kLanguage + kAgent},
        {.name = "Accept-Language is no Accept",
         .headers = "Accept-Language: en",
         .url = kUrl,
         .method = kHttpGet,
         .expected = "Accept-Language: en" + kAccept + kReferer + kAgent},
        {.name = "probe inside a value",
         .headers = "X: Referer: me",
         .url = kUrl,
         .method = kHttpGet,
         .expected = "X: Referer: me" + kAccept + kLanguage + kAgent},
        {.name = "POST with content-type without a space",
         .headers = "content-type:text/plain",
         .url = kUrl,
         .method = kHttpPost,
         .expected = "content-type:text/plain" + kAccept + kReferer + kLanguage + kAgent},
        {.name = "the Referer line is searched by the later probes",
         .headers = "",
         .url = "http://h/?User-Agent:x",
         .method = kHttpGet,
         .expected = kAccept + "\r\nReferer: http://h/?User-Agent:x" + kLanguage},
        {.name = "trailing line break stays",
         .headers = "X: 1\r\n",
         .url = kUrl,
         .method = kHttpGet,
         .expected = "X: 1\r\n" + kAccept + kReferer + kLanguage + kAgent},
        {.name = "probe behind a lead byte is no probe",
         .headers = "X: \xB0"
                    "Accept: y",
         .url = kUrl,
         .method = kHttpGet,
         .expected = "X: \xB0"
                     "Accept: y" +
                     kAccept + kReferer + kLanguage + kAgent},
        {.name = "empty url",
         .headers = "",
         .url = "",
         .method = kHttpGet,
         .expected = kAccept + "\r\nReferer: " + kLanguage + kAgent},
    };
    // A trailing line break is kept, so Accept then follows an empty line. An empty address still
    // yields a Referer line with an empty value. Text right after a lead byte belongs to that
    // double-byte character, so no probe can start there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(add_default_request_headers(c.headers, c.url, c.method), c.expected);
    }
}

// Each kept line's name part gets an upper-case first letter after the start and after each dash;
// letters already upper-case stay. Lines without a colon and empty lines are dropped, and the rest
// are joined by CR LF with no trailing break. A leading tab or a lead byte stops the first letter
// from being raised, and a lone CR does not split lines.
TEST(NormaliseHeaderBlock, CapitalisesNamePartsAndDropsLinesWithoutColon) {
    const struct {
        const char* name;
        std::string headers;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"only a line break", "\r\n", ""},
        {"leading empty line dropped", kAccept, "Accept: */*"},
        {"each part", "x-forwarded-for: 1.2.3.4", "X-Forwarded-For: 1.2.3.4"},
        {"trailing dash", "a-: v", "A-: v"},
        {"double dash", "x--y: 1", "X--Y: 1"},
        {"line starting with a colon", ":x", ":x"},
        {"line without colon dropped", "no colon\r\nb: 1", "B: 1"},
        {"only lines without colon", "a\r\nb", ""},
        {"capitals stay", "CONTENT-TYPE: A", "CONTENT-TYPE: A"},
        {"no space after the colon", "content-type:text/plain", "Content-Type:text/plain"},
        {"value keeps its colons", "referer: http://u:80/a", "Referer: http://u:80/a"},
        {"space before the colon", "user-agent : me", "User-Agent : me"},
        {"value untouched", "a: b-c d", "A: b-c d"},
        {"empty lines and trailing break", "a: 1\r\n\r\nb: 2\r\n", "A: 1\r\nB: 2"},
        {"tab first", "\tx: 1", "\tx: 1"},
        {"lone CR is no break", "a: 1\rb: 2", "A: 1\rb: 2"},
        {"double-byte name", gbk("中-a: 1"), gbk("中") + "-A: 1"},
        {"trail byte a-z unchanged", "\xB0\x61-\xB0\x61: 1", "\xB0\x61-\xB0\x61: 1"},
        {"lone lead byte", "\xB0: 1", "\xB0: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalise_header_block(c.headers), c.expected);
    }
}

// Every line is followed by a colon-less "skip" line that must vanish; ten thousand pairs check
// that dropping and joining hold over a large block.
TEST(NormaliseHeaderBlock, ManyLines) {
    std::string headers;
    std::string expected;
    for (int i = 0; i < 10000; ++i) {
        headers += "x-h" + std::to_string(i) + ": v\r\nskip\r\n";
        // The expected block has CR LF only between kept lines, never at the end.
        expected += (i ? "\r\nX-H" : "X-H") + std::to_string(i) + ": v";
    }
    EXPECT_EQ(normalise_header_block(headers), expected);
}

// The line is split at the first colon, so later colons stay in the value. Ordinary and full-width
// spaces are trimmed from both parts, but tabs are not. A line without a colon gives an empty name
// and an empty value.
TEST(HeaderLine, NameAndValueAroundTheFirstColon) {
    const struct {
        const char* name;
        std::string line;
        std::string header_name;
        std::string value;
    } cases[] = {
        {.name = "plain",
         .line = "Referer: http://u:80/a",
         .header_name = "Referer",
         .value = "http://u:80/a"},
        {.name = "spaces trimmed", .line = "  Name  :  v  ", .header_name = "Name", .value = "v"},
        {.name = "no colon", .line = "no colon", .header_name = "", .value = ""},
        {.name = "empty", .line = "", .header_name = "", .value = ""},
        {.name = "leading colon", .line = ":x", .header_name = "", .value = "x"},
        {.name = "empty value", .line = "a:", .header_name = "a", .value = ""},
        {.name = "full-width spaces", .line = gbk("　a　:　b　"), .header_name = "a", .value = "b"},
        {.name = "tabs stay", .line = "\tA:\tb", .header_name = "\tA", .value = "\tb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(header_line_name(c.line), c.header_name);
        EXPECT_EQ(header_line_value(c.line), c.value);
    }
}

using Calls = std::vector<std::string>;

// The fake is handed straight to the object, so no class registration is needed; only the call
// lines are returned.
Calls applied(std::string_view headers) {
    auto log = std::make_shared<test::RequestLog>();
    AutomationObject object(std::make_shared<test::RecordingRequest>(log));
    apply_header_block(object, headers);
    return log->calls;
}

// Text without a line break is sent as one call even when empty, colon-less or keep-alive. Once
// the text has a break, it is split and empty lines are skipped. A trimmed line whose name is
// exactly "Connection" and value exactly "keep-alive" is dropped, while other casings are sent. A
// colon-less line among several still sends an empty name and value.
TEST(ApplyHeaderBlock, OneCallPerLineSkippingKeepAlive) {
    const struct {
        const char* name;
        std::string headers;
        Calls expected;
    } cases[] = {
        {"single line: empty text", "", {test::set_header("", "")}},
        {"single line: keep-alive still sent",
         "Connection: keep-alive",
         {test::set_header("Connection", "keep-alive")}},
        {"single line without colon", "no colon", {test::set_header("", "")}},
        {"single line trimmed", " A :  1 ", {test::set_header("A", "1")}},
        {"only a line break", "\r\n", {}},
        {"keep-alive skipped, close sent",
         "A: 1\r\nConnection: keep-alive\r\nConnection: close",
         {test::set_header("A", "1"), test::set_header("Connection", "close")}},
        {"empty lines skipped",
         "\r\nA: 1\r\n\r\nB: 2\r\n",
         {test::set_header("A", "1"), test::set_header("B", "2")}},
        {"keep-alive compared after trimming",
         "Connection:keep-alive \r\nA: 1",
         {test::set_header("A", "1")}},
        {"lower-case name sent",
         "connection: keep-alive\r\nA: 1",
         {test::set_header("connection", "keep-alive"), test::set_header("A", "1")}},
        {"other case of the value sent",
         "Connection: Keep-Alive\r\nA: 1",
         {test::set_header("Connection", "Keep-Alive"), test::set_header("A", "1")}},
        {"line without colon among several",
         "bad\r\nA: 1",
         {test::set_header("", ""), test::set_header("A", "1")}},
        {"stray lead byte before a line break",
         "A: \xB0\r\nB: 1",
         // the lone byte is no character: it comes back as U+FFFD in GB18030
         {test::set_header("A", "\x84\x31\xA4\x37"), test::set_header("B", "1")}},
        {"double-byte value",
         gbk("A: 中文") + "\r\nB: 2",
         {test::set_header("A", gbk("中文")), test::set_header("B", "2")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applied(c.headers), c.expected);
    }
}

// Normalising raises "connection" to "Connection" and leaves the value alone, which makes the line
// match the exact-case keep-alive skip.
TEST(ApplyHeaderBlock, NormalisedLowerCaseKeepAliveIsSkipped) {
    EXPECT_EQ(applied(normalise_header_block("connection: keep-alive\r\na: 1")),
              Calls{test::set_header("A", "1")});
}

// The fake class stays registered, so a call that reached any request object, or an object
// made for the occasion, would show in the log.
TEST(ApplyHeaderBlock, EmptyObjectIgnoresEverything) {
    // Keeping the fake registered means any request object created or called on the empty object's
    // behalf would raise instances or add a call line.
    auto log = std::make_shared<test::RequestLog>();
    const test::ScopedRequestClass request_class(log);
    for (const char* headers : {"A: 1\r\nB: 2", "A: 1", ""}) {
        SCOPED_TRACE(headers);
        AutomationObject empty;
        apply_header_block(empty, headers);
        EXPECT_TRUE(empty.is_empty());
    }
    EXPECT_EQ(log->instances, 0);
    EXPECT_EQ(log->calls, Calls{});
}

}  // namespace
}  // namespace brevora
