// The three output formats: one line a record, every field from a server escaped.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/output/output_format.h"
#include "text/control_escape.h"

namespace brevora::cli {
namespace {

Hop hop(std::string url, int status, std::string location) {
    Hop made;
    made.url = std::move(url);
    made.status = status;
    made.location = std::move(location);
    return made;
}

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
    EXPECT_EQ(format_record(OutputFormat::plain, resolved), "http://b.test/\n");
    EXPECT_EQ(format_record(OutputFormat::plain, failed), "\n");
    EXPECT_EQ(format_record(OutputFormat::tsv, resolved), "a.test/x\thttp://b.test/\n");
    EXPECT_EQ(format_record(OutputFormat::tsv, failed), "c\\x09d\t\n");
    EXPECT_EQ(format_record(OutputFormat::json, resolved),
              R"({"input":"a.test/x","result":"http://b.test/","status":302,)"
              R"("hops":[{"url":"http://a.test/x","method":"GET","status":302,"location":"/",)"
              R"("kind":null,"attempts":1}],"last":null,"canonical":null,"error":null})"
              "\n");
    EXPECT_EQ(format_record(OutputFormat::json, failed),
              R"({"input":"c\td","result":null,"status":null,)"
              R"("hops":[{"url":"http://c\td","method":"GET","status":null,"location":null,)"
              R"("kind":null,"attempts":1}],"last":null,"canonical":null,)"
              R"("error":"could not connect"})"
              "\n");
    const Record not_utf8 = record("\xFF", "", 0, {}, "x");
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
    const Row rows[] = {
        {.name = "chain",
         .record = resolved,
         .format = OutputFormat::plain,
         .columns = {.chain = true},
         .line = "a.test/x\thttp://b.test/\thttp://b.test/y\n"},
        {.name = "chain with --tsv",
         .record = resolved,
         .format = OutputFormat::tsv,
         .columns = {.chain = true},
         .line = "a.test/x\thttp://b.test/\thttp://b.test/y\n"},
        {.name = "chain and status",
         .record = resolved,
         .format = OutputFormat::plain,
         .columns = {.chain = true, .status = true},
         .line = "a.test/x\thttp://b.test/\thttp://b.test/y\t200\n"},
        {.name = "failed chain",
         .record = failed,
         .format = OutputFormat::plain,
         .columns = {.chain = true},
         .line = "a.test/x\thttp://b.test/\thttp://b.test/y\t\n"},
        {.name = "failed chain and status",
         .record = failed,
         .format = OutputFormat::plain,
         .columns = {.chain = true, .status = true},
         .line = "a.test/x\thttp://b.test/\thttp://b.test/y\t\t\n"},
        {.name = "one hop",
         .record = one_hop,
         .format = OutputFormat::plain,
         .columns = {.chain = true},
         .line = "a.test/x\thttp://b.test/\n"},
        {.name = "own page",
         .record = own_page,
         .format = OutputFormat::plain,
         .columns = {.chain = true, .status = true},
         .line = "a.test/p\thttp://a.test/p\t404\n"},
        {.name = "to itself",
         .record = to_itself,
         .format = OutputFormat::plain,
         .columns = {.chain = true},
         .line = "a.test/x\thttp://a.test/x\n"},
        {.name = "nothing asked",
         .record = refused,
         .format = OutputFormat::plain,
         .columns = {.chain = true},
         .line = "ftp://a.test/\t\n"},
        {.name = "status",
         .record = resolved,
         .format = OutputFormat::plain,
         .columns = {.status = true},
         .line = "http://b.test/y\t200\n"},
        {.name = "status of a failure",
         .record = failed,
         .format = OutputFormat::plain,
         .columns = {.status = true},
         .line = "\t\n"},
        {.name = "tsv status",
         .record = resolved,
         .format = OutputFormat::tsv,
         .columns = {.status = true},
         .line = "a.test/x\thttp://b.test/y\t200\n"},
        {.name = "tsv status of a failure",
         .record = failed,
         .format = OutputFormat::tsv,
         .columns = {.status = true},
         .line = "a.test/x\t\t\n"},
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
    EXPECT_EQ(chain_line(hostile, true), "in\\x091\thttp://a.test/\\x09\\x0a\\x1b[2J\\u202e\t\t\n");
}

TEST(OutputFormatTest, AFailureMessageCutsALongInput) {
    const Record long_input = record(std::string(1000, 'a'), "", 0, {}, "could not connect");
    EXPECT_EQ(failure_message(long_input), std::string(253, 'a') + "...: could not connect");
}

}  // namespace
}  // namespace brevora::cli
