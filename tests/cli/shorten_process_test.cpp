// The real brevora-cli asking shortening services that run on local servers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/charset/codepage.h"
#include "platform/http/winhttp.h"
#include "services/shortening_services.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

constexpr const char* kAddress = "http://example.test/a?b=c&d=中";
constexpr const char* kEncoded = "http%3A%2F%2Fexample.test%2Fa%3Fb%3Dc%26d%3D%E4%B8%AD";

class ShortenProcessTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        winhttp::add_trusted_certificate_authority(TestCa::shared().ca_file());
    }

    CliRun shorten(const std::vector<std::string>& options,
                   const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        std::vector<std::string> arguments{"shorten", "--cacert", TestCa::shared().ca_file()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.emplace_back(kAddress);
        return run_cli(arguments, {}, environment);
    }

    TestServer plain;
    TestServer tls{TestCa::shared().server()};
};

// The window's own functions and the command line, asked for the same address on the same
// server, send the same bytes.
TEST_F(ShortenProcessTest, TheWindowsServicesSendExactlyTheWindowsRequests) {
    plain.route("*", TestServer::reply("200 OK", "", "http://t.test/1"));
    tls.route("*", TestServer::reply("200 OK", "", "scope.short_url = \" http://t.test/2 \""));
    const Text address = utf8_to_text(kAddress);

    shorten_tencent(address, plain.origin());
    const std::string window_tencent = plain.last_request()->raw;
    EXPECT_EQ(shorten({"-s", "tencent", "--endpoint", plain.origin()}).out, "http://t.test/1\n");
    EXPECT_EQ(plain.last_request()->raw, window_tencent);
    EXPECT_EQ(plain.last_request()->target, std::string("/gettiny?url=") + kEncoded);

    shorten_keyed(address, plain.origin());
    const std::string window_keyed = plain.last_request()->raw;
    shorten({"-s", "keyed", "--endpoint", plain.origin()});
    EXPECT_EQ(plain.last_request()->raw, window_keyed);

    shorten_sina(address, tls.origin());
    const std::string window_sina = tls.last_request()->raw;
    EXPECT_EQ(shorten({"-s", "sina", "--endpoint", tls.origin() + "/ignored/path"}).out,
              "http://t.test/2\n");
    EXPECT_EQ(tls.last_request()->raw, window_sina);
}

TEST_F(ShortenProcessTest, TheKeyComesFromTheOptionThenTheEnvironment) {
    plain.route("/api.htm", TestServer::reply("200 OK", "", R"({"url":"http:\/\/k.test\/1"})"));
    const std::string query_start = "/api.htm?format=json&key=";
    shorten({"-s", "keyed", "--endpoint", plain.origin()}, {{"BREVORA_KEYED_KEY", "env-key"}});
    EXPECT_TRUE(plain.last_request()->target.starts_with(query_start + "env-key&expireDate="));
    shorten({"-s", "keyed", "--endpoint", plain.origin(), "--key", "own-key"},
            {{"BREVORA_KEYED_KEY", "env-key"}});
    EXPECT_TRUE(plain.last_request()->target.starts_with(query_start + "own-key&expireDate="));
}

TEST_F(ShortenProcessTest, KeylessServicesAskTheirOwnAddress) {
    plain.route("*", TestServer::reply("200 OK", "", "https://s.test/x\n"));
    const std::pair<const char*, const char*> rows[] = {
        {"isgd", "/create.php?format=simple&url="},
        {"vgd", "/create.php?format=simple&url="},
        {"tinyurl", "/api-create.php?url="},
        {"dagd", "/s?url="},
    };
    for (const auto& [service, request] : rows) {
        SCOPED_TRACE(service);
        const CliRun run = shorten({"-s", service, "--endpoint", plain.origin()});
        EXPECT_EQ(run.out, "https://s.test/x\n");
        EXPECT_EQ(plain.last_request()->target, std::string(request) + kEncoded);
    }
}

TEST_F(ShortenProcessTest, OnlyA2xxReplyHoldingOneAddressIsAResult) {
    struct Row {
        const char* name;
        const char* service;
        std::string status;
        std::string body;
        std::string result;
        std::string reason;
    };
    const Row rows[] = {
        {"plain link", "isgd", "200 OK", "https://is.test/abc", "https://is.test/abc", ""},
        {"trailing newline", "isgd", "200 OK", "https://is.test/abc\r\n", "https://is.test/abc",
         ""},
        {"error message", "isgd", "200 OK", "Error: Please enter a valid URL to shorten\n", "",
         "service said: Error: Please enter a valid URL to shorten"},
        {"4xx", "tinyurl", "400 Bad Request", "Invalid URL\nmore", "", "HTTP 400: Invalid URL"},
        {"4xx without text", "dagd", "429 Too Many Requests", "", "", "HTTP 429"},
        {"html page", "vgd", "200 OK", "<!DOCTYPE html>\n<html><body>busy</body></html>", "",
         "service said: <!DOCTYPE html>"},
        {"two addresses", "isgd", "200 OK", "http://a.test/1 http://a.test/2", "",
         "service said: http://a.test/1 http://a.test/2"},
        {"another scheme", "isgd", "200 OK", "ftp://a.test/1", "", "service said: ftp://a.test/1"},
        {"empty", "tencent", "200 OK", "", "", "empty answer (HTTP 200)"},
        {"json escaped slashes", "keyed", "200 OK", R"({"url":"http:\/\/suo.test\/x1"})",
         "http://suo.test/x1", ""},
        {"json error", "keyed", "200 OK", R"({"err":"bad key"})", "",
         R"(service said: {"err":"bad key"})"},
        {"json not json", "keyed", "200 OK", "url=http://x.test", "",
         "service said: url=http://x.test"},
        {"json 5xx", "keyed", "503 Service Unavailable", R"({"url":"http://x.test/1"})", "",
         R"(HTTP 503: {"url":"http://x.test/1"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        plain.route("*", TestServer::reply(row.status, "", row.body));
        const CliRun run = shorten({"-s", row.service, "--endpoint", plain.origin()});
        EXPECT_EQ(run.out, row.result + "\n");
        EXPECT_EQ(run.err, row.reason.empty() ? ""
                                              : std::string("brevora-cli: ") + kAddress + ": " +
                                                    row.reason + "\n");
        EXPECT_EQ(run.status, row.reason.empty() ? 0 : 1);
    }
}

TEST_F(ShortenProcessTest, AServiceThatCannotBeReachedSaysWhy) {
    const CliRun run = shorten({"--endpoint", "http://127.0.0.1:1", "--json"});
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["input"], kAddress);
    EXPECT_TRUE(record["result"].is_null());
    EXPECT_TRUE(record["status"].is_null());
    EXPECT_EQ(record["error"], "could not connect");
    EXPECT_EQ(run.status, 1);
}

TEST_F(ShortenProcessTest, AnAddressWithoutASchemeGetsHttp) {
    plain.route("*", TestServer::reply("200 OK", "", "http://t.test/1"));
    const CliRun run = run_cli({"shorten", "--tsv", "--endpoint", plain.origin(), "a.test/x"});
    EXPECT_EQ(run.out, "a.test/x\thttp://t.test/1\n");
    EXPECT_EQ(plain.last_request()->target, "/gettiny?url=http%3A%2F%2Fa.test%2Fx");
}

}  // namespace
}  // namespace brevora::test
