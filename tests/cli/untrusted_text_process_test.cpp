// The real brevora-cli given text that would drive a terminal: from a Location, a Refresh
// header, a meta refresh, a service's reply and the input itself. Whatever the format, no
// control character reaches standard output or standard error as it is.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/charset/ascii.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"
#include "text/control_escape.h"

namespace brevora::test {
namespace {

struct ControlClass {
    const char* name;
    std::string bytes;
    // Header values are read in the clients' code page (GBK), where a lone C1 byte starts
    // a character: it arrives as no control, and the address stands.
    bool control_in_header = true;
};

// Test names and failures show the class by its name, not its bytes.
void PrintTo(const ControlClass& control, std::ostream* out) {
    *out << control.name;
}

// One of each class a terminal acts on.
const ControlClass kControls[] = {
    {"escape sequences", "\x1b]0;pwned\x07\x1b[2J"},
    {"erase and rewrite a line", "\x1b[2K\x1b[1Ghttps://evil.test/x"},
    {"tab", "a\tb"},
    {"DEL", "a\x7f"},
    {"C1 in UTF-8",
     "a\xc2\x9b"
     "2J"},
    {"raw C1 byte",
     "a\x9b"
     "2J",
     false},
    {"bidirectional override",
     "a\xe2\x80\xae"
     "b"},
    {"bidirectional isolate",
     "a\xe2\x81\xa6"
     "b"},
};

// Every line of both streams is free of controls; a TSV line may hold its one tab.
void expect_no_raw_controls(const CliRun& run, bool tsv) {
    for (const std::string& line : lines_of(run.out)) {
        std::string_view text = line;
        if (tsv) {
            const std::size_t tab = text.find('\t');
            ASSERT_NE(tab, std::string_view::npos) << line;
            EXPECT_FALSE(holds_controls(text.substr(0, tab))) << line;
            text.remove_prefix(tab + 1);
        }
        EXPECT_FALSE(holds_controls(text)) << testing::PrintToString(line);
    }
    for (const std::string& line : lines_of(run.err)) {
        EXPECT_FALSE(holds_controls(line)) << testing::PrintToString(line);
    }
}

const std::vector<std::string> kFormats[] = {{}, {"--tsv"}, {"--json"}};

// Each class of control characters is a test of its own: every one of them runs the program
// a few dozen times.
class UntrustedTextProcessTest : public testing::TestWithParam<ControlClass> {
protected:
    CliRun resolve(std::vector<std::string> options, const std::string& path) {
        options.insert(options.begin(), "resolve");
        options.push_back(server.url(path));
        return run_cli(options);
    }

    TestServer server;
};

// A target holding a control character is no address: the input fails, --raw included,
// and the reason says why.
TEST_P(UntrustedTextProcessTest, ATargetHoldingAControlCharacterFailsInEveryMode) {
    const ControlClass& control = GetParam();
    server.route("/location",
                 TestServer::reply("302 Found", "Location: /x" + control.bytes + "\r\n"));
    server.route("/refresh",
                 TestServer::reply("200 OK", "Refresh: 0;url=/x" + control.bytes + "\r\n"));
    server.route("/meta", TestServer::reply("200 OK", "Content-Type: text/html\r\n",
                                            "<meta http-equiv=\"refresh\" content=\"0;url=/x" +
                                                control.bytes + "\">"));
    server.route("/hop", TestServer::reply("302 Found", "Location: /location\r\n"));
    struct Mode {
        std::vector<std::string> options;
        const char* path;
        std::string reason;
    };
    const Mode modes[] = {
        {{}, "/location", "redirect address holds a control character"},
        {{"--raw"}, "/location", "redirect address holds a control character"},
        {{"-L"}, "/location", "redirect address holds a control character"},
        {{"-L"}, "/refresh", "redirect address holds a control character"},
        {{"-L"}, "/meta", "redirect address holds a control character"},
        {{"-L"},
         "/hop",
         "at hop 2 (" + server.url("/location") +
             "): redirect address holds a control "
             "character"},
    };
    for (const Mode& mode : modes) {
        for (const auto& format : kFormats) {
            std::vector<std::string> options = mode.options;
            options.insert(options.end(), format.begin(), format.end());
            SCOPED_TRACE(testing::PrintToString(options) + " " + mode.path);
            const CliRun run = resolve(options, mode.path);
            expect_no_raw_controls(run, !format.empty() && format[0] == "--tsv");
            if (!control.control_in_header) {
                continue;
            }
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "brevora-cli: " + server.url(mode.path) + ": " + mode.reason + "\n");
            if (!format.empty() && format[0] == "--json") {
                const auto record = nlohmann::json::parse(run.out);
                EXPECT_TRUE(record["result"].is_null());
                EXPECT_EQ(record["error"], mode.reason);
            }
        }
    }
}

// A service's reply is quoted in the reason, escaped; the record has no result.
TEST_P(UntrustedTextProcessTest, AServicesReplyIsQuotedEscaped) {
    const ControlClass& control = GetParam();
    for (const char* status : {"200 OK", "400 Bad Request"}) {
        SCOPED_TRACE(std::string(control.name) + ", " + status);
        server.route("*", TestServer::reply(status, "", control.bytes + " trailing"));
        for (const auto& format : kFormats) {
            std::vector<std::string> arguments{"shorten", "-s", "isgd", "--endpoint",
                                               server.origin()};
            arguments.insert(arguments.end(), format.begin(), format.end());
            arguments.emplace_back("http://long.test/page");
            const CliRun run = run_cli(arguments);
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(escape_controls(control.bytes) + " trailing"), std::string::npos)
                << run.err;
            expect_no_raw_controls(run, !format.empty() && format[0] == "--tsv");
        }
    }
}

// The input is echoed in TSV and JSON records and in the message: escaped everywhere.
TEST_P(UntrustedTextProcessTest, TheInputIsEchoedEscaped) {
    const ControlClass& control = GetParam();
    const std::string input = "http://127.0.0.1:1/" + control.bytes;
    for (const auto& format : kFormats) {
        std::vector<std::string> arguments{"resolve"};
        arguments.insert(arguments.end(), format.begin(), format.end());
        const CliRun run = run_cli(arguments, input + "\n");
        EXPECT_EQ(run.status, 1);
        const std::string shown = escape_controls(input);
        EXPECT_TRUE(run.err.starts_with("brevora-cli: " + shown + ": ")) << run.err;
        expect_no_raw_controls(run, !format.empty() && format[0] == "--tsv");
        if (format.empty()) {
            EXPECT_EQ(run.out, "\n");
        } else if (format[0] == "--tsv") {
            EXPECT_EQ(run.out, shown + "\t\n");
        } else {
            const auto record = nlohmann::json::parse(run.out);
            // JSON escapes as JSON does; only a raw C1 byte, no UTF-8, is replaced.
            if (control.bytes.find('\x9b') == std::string::npos ||
                control.bytes.find("\xc2\x9b") != std::string::npos) {
                EXPECT_EQ(record["input"], input);
            }
        }
    }
}

// Named by the class: "escape sequences" runs as
// Controls/UntrustedTextProcessTest.*/escape_sequences.
std::string control_class_name(const testing::TestParamInfo<ControlClass>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!is_ascii_alphanumeric(c)) {
            c = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Controls, UntrustedTextProcessTest, testing::ValuesIn(kControls),
                         control_class_name);

}  // namespace
}  // namespace brevora::test
