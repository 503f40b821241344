// The real brevora-cli asking shortening services that run on local servers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/http/winhttp.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

// The address every shorten run sends. kEncoded is its percent-encoded form, which every service's
// request must carry: reserved characters and the non-ASCII bytes are all escaped.
constexpr const char* kAddress = "http://example.test/a?b=c&d=中";
constexpr const char* kEncoded = "http%3A%2F%2Fexample.test%2Fa%3Fb%3Dc%26d%3D%E4%B8%AD";

class ShortenProcessTest : public testing::Test {
protected:
    // Runs once before this suite's tests and registers the shared test CA through the winhttp
    // helper.
    static void SetUpTestSuite() {
        winhttp::add_trusted_certificate_authority(TestCa::shared().ca_file());
    }

    // The address is always appended last, after --cacert and the test's own options. Any
    // environment pairs are passed to the child process.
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

// The window's three services send exactly the window's requests, byte for byte: written
// out here, so that a change in the shared request code shows.
TEST_F(ShortenProcessTest, TheWindowsServicesSendExactlyTheWindowsRequests) {
    // The TLS route serves a page where the link sits in quotes with blanks around it. The
    // expected output shows it trimmed.
    plain.route("*", TestServer::reply("200 OK", "", "http://t.test/1"));
    tls.route("*", TestServer::reply("200 OK", "", "scope.short_url = \" http://t.test/2 \""));
    // The Host header carries the port, so the expected text must include it.
    const std::string host = "127.0.0.1:" + std::to_string(plain.port());
    const std::string tls_host = "127.0.0.1:" + std::to_string(tls.port());
    const std::string kIeAgent =
        "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";

    EXPECT_EQ(shorten({"-s", "tencent", "--endpoint", plain.origin()}).out, "http://t.test/1\n");
    const std::string tencent_target = std::string("/gettiny?url=") + kEncoded;
    // The expected request lists every header in order, ending with the blank line. Its Referer
    // repeats the request's own full address.
    EXPECT_EQ(plain.last_request()->raw, "GET " + tencent_target + " HTTP/1.1\r\nHost: " + host +
                                             "\r\nAccept: */*\r\nReferer: http://" + host +
                                             tencent_target + "\r\nAccept-Language: zh-cn\r\n" +
                                             kIeAgent + "\r\n");

    // Only the request matters here; the reply is not checked.
    shorten({"-s", "keyed", "--endpoint", plain.origin()});
    const std::string keyed_target =
        std::string(
            "/api.htm?format=json&key=9c4e1ab07d3f58e26b0ca4f1@e3a8c05d7b21f964ac0e5d8b2f7a61c3"
            "&expireDate=2030-03-31&url=") +
        kEncoded;
    EXPECT_EQ(plain.last_request()->raw, "GET " + keyed_target + " HTTP/1.1\r\nHost: " + host +
                                             "\r\nAccept: */*\r\nReferer: http://" + host +
                                             keyed_target + "\r\nAccept-Language: zh-cn\r\n" +
                                             kIeAgent + "\r\n");

    // The endpoint's path is dropped: the request goes to this service's own path on the given
    // origin.
    EXPECT_EQ(shorten({"-s", "sina", "--endpoint", tls.origin() + "/ignored/path"}).out,
              "http://t.test/2\n");
    // The title parameter is "Hello" directly followed by the encoded address.
    EXPECT_EQ(tls.last_request()->raw,
              std::string("GET /share/share.php?url=") + kEncoded + "&title=Hello" + kEncoded +
                  " HTTP/1.1\r\nHost: " + tls_host +
                  "\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; "
                  "Trident/5.0)\r\nAccept: text/html, application/xhtml+xml, */*\r\n"
                  "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n"
                  "Cache-Control: no-cache\r\n\r\n");
}

TEST_F(ShortenProcessTest, TheKeyComesFromTheOptionThenTheFileThenTheEnvironment) {
    plain.route("/api.htm", TestServer::reply("200 OK", "", R"({"url":"http:\/\/k.test\/1"})"));
    const std::string query_start = "/api.htm?format=json&key=";
    // Takes the request target up to "&expireDate=", or the whole target if that is missing, so
    // the key can be compared alone.
    const auto key_sent = [&] {
        const std::string target = plain.last_request()->target;
        const std::size_t end = target.find("&expireDate=");
        return end == std::string::npos ? target : target.substr(0, end);
    };
    shorten({"-s", "keyed", "--endpoint", plain.origin()}, {{"BREVORA_KEYED_KEY", "env-key"}});
    EXPECT_EQ(key_sent(), query_start + "env-key");
    // --key wins over the environment variable.
    shorten({"-s", "keyed", "--endpoint", plain.origin(), "--key", "own-key"},
            {{"BREVORA_KEYED_KEY", "env-key"}});
    EXPECT_EQ(key_sent(), query_start + "own-key");

    // A key a person gives is percent-encoded: as it is, "&" and "#" would cut it short.
    shorten({"-s", "keyed", "--endpoint", plain.origin(), "--key", "a&b#c d"});
    // "&" becomes %26, "#" becomes %23 and the space becomes %20.
    EXPECT_EQ(key_sent(), query_start + "a%26b%23c%20d");
    // The rest of the query follows the encoded key unchanged.
    EXPECT_EQ(plain.last_request()->target.substr(key_sent().size()),
              std::string("&expireDate=2030-03-31&url=") + kEncoded);
    // A key from the environment is encoded too: "=" becomes %3D and "&" becomes %26.
    shorten({"-s", "keyed", "--endpoint", plain.origin()}, {{"BREVORA_KEYED_KEY", "e=1&f"}});
    EXPECT_EQ(key_sent(), query_start + "e%3D1%26f");

    // The file name includes the run's random seed.
    const std::string key_file =
        (std::filesystem::temp_directory_path() /
         ("brevora-key-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed())))
            .string();
    // Only the first line is the key, with its leading blanks and CR trimmed. The key file also
    // takes precedence over the environment.
    std::ofstream(key_file, std::ios::binary) << "  file key?\r\nsecond line\n";
    const CliRun run =
        shorten({"-s", "keyed", "--endpoint", plain.origin(), "--key-file", key_file},
                {{"BREVORA_KEYED_KEY", "env-key"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(key_sent(), query_start + "file%20key%3F");
    // The file is removed once the run is done.
    std::filesystem::remove(key_file);
}

TEST_F(ShortenProcessTest, KeylessServicesAskTheirOwnAddress) {
    // The trailing newline in the reply is not part of the link.
    plain.route("*", TestServer::reply("200 OK", "", "https://s.test/x\n"));
    // Each service's path and query start. The encoded address follows directly.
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
        {.name = "plain link",
         .service = "isgd",
         .status = "200 OK",
         .body = "https://is.test/abc",
         .result = "https://is.test/abc",
         .reason = ""},
        {.name = "trailing newline",
         .service = "isgd",
         .status = "200 OK",
         .body = "https://is.test/abc\r\n",
         .result = "https://is.test/abc",
         .reason = ""},
        {.name = "error message",
         .service = "isgd",
         .status = "200 OK",
         .body = "Error: Please enter a valid URL to shorten\n",
         .result = "",
         .reason = "service said: Error: Please enter a valid URL to shorten"},
        {.name = "4xx",
         .service = "tinyurl",
         .status = "400 Bad Request",
         .body = "Invalid URL\nmore",
         .result = "",
         .reason = "HTTP 400: Invalid URL"},
        {.name = "4xx without text",
         .service = "dagd",
         .status = "429 Too Many Requests",
         .body = "",
         .result = "",
         .reason = "HTTP 429"},
        {.name = "html page",
         .service = "vgd",
         .status = "200 OK",
         .body = "<!DOCTYPE html>\n<html><body>busy</body></html>",
         .result = "",
         .reason = "service said: <!DOCTYPE html>"},
        {.name = "two addresses",
         .service = "isgd",
         .status = "200 OK",
         .body = "http://a.test/1 http://a.test/2",
         .result = "",
         .reason = "service said: http://a.test/1 http://a.test/2"},
        {.name = "another scheme",
         .service = "isgd",
         .status = "200 OK",
         .body = "ftp://a.test/1",
         .result = "",
         .reason = "service said: ftp://a.test/1"},
        {.name = "empty",
         .service = "tencent",
         .status = "200 OK",
         .body = "",
         .result = "",
         .reason = "empty answer (HTTP 200)"},
        {.name = "json escaped slashes",
         .service = "keyed",
         .status = "200 OK",
         .body = R"({"url":"http:\/\/suo.test\/x1"})",
         .result = "http://suo.test/x1",
         .reason = ""},
        {.name = "json error",
         .service = "keyed",
         .status = "200 OK",
         .body = R"({"err":"bad key"})",
         .result = "",
         .reason = R"(service said: {"err":"bad key"})"},
        {.name = "json not json",
         .service = "keyed",
         .status = "200 OK",
         .body = "url=http://x.test",
         .result = "",
         .reason = "service said: url=http://x.test"},
        {.name = "json 5xx",
         .service = "keyed",
         .status = "503 Service Unavailable",
         .body = R"({"url":"http://x.test/1"})",
         .result = "",
         .reason = R"(HTTP 503: {"url":"http://x.test/1"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The catch-all route is reset for each row, so each run sees only that row's reply.
        plain.route("*", TestServer::reply(row.status, "", row.body));
        const CliRun run = shorten({"-s", row.service, "--endpoint", plain.origin()});
        // Output always holds one line per input, left empty when there is no result.
        EXPECT_EQ(run.out, row.result + "\n");
        EXPECT_EQ(run.err, row.reason.empty() ? ""
                                              : std::string("brevora-cli: ") + kAddress + ": " +
                                                    row.reason + "\n");
        EXPECT_EQ(run.status, row.reason.empty() ? 0 : 1);
    }
}

TEST_F(ShortenProcessTest, AServiceThatCannotBeReachedSaysWhy) {
    // No -s is given, so the default service is asked at a port where nothing answers.
    const CliRun run = shorten({"--endpoint", "http://127.0.0.1:1", "--json"});
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["input"], kAddress);
    EXPECT_TRUE(record["result"].is_null());
    // Status is null, not 0, because no HTTP response was received.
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

// --extract takes the long addresses out of free text for shorten as for resolve.
TEST_F(ShortenProcessTest, ExtractShortensEveryAddressInTheText) {
    plain.route("*", TestServer::reply("200 OK", "", "http://t.test/1"));
    // With -j 1, requests arrive in the text's order. Brackets and trailing punctuation around
    // each address are left out, and the line without an address adds nothing.
    const CliRun run =
        run_cli({"shorten", "--tsv", "--extract", "-j", "1", "--endpoint", plain.origin()},
                "Two pages: (https://a.test/x), and <http://b.test/y?q=1>.\nno address\n");
    EXPECT_EQ(run.out, "https://a.test/x\thttp://t.test/1\nhttp://b.test/y?q=1\thttp://t.test/1\n");
    EXPECT_EQ(run.status, 0);
    const auto requests = plain.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].target, "/gettiny?url=https%3A%2F%2Fa.test%2Fx");
    EXPECT_EQ(requests[1].target, "/gettiny?url=http%3A%2F%2Fb.test%2Fy%3Fq%3D1");
}

// A reply that goes on past 64 KiB is no link, and no more of it is read: the server
// counts what it could send before the client went (loopback buffers hold a few MiB, far
// below what a read of the 64 MiB a client otherwise keeps would take).
TEST_F(ShortenProcessTest, AReplyIsReadOnlyToItsFirst64KiB) {
    // This counter is shared with the handler, which runs on the server's side while the test
    // reads and resets it.
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    plain.route("*", [sent](const Request&, Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhttp://t.test/");
        const std::string block(64 * 1024, 'x');
        // There are at most 65536 blocks of 64 KiB, 4 GiB in all. The loop stops as soon as a
        // write fails after the client has closed.
        for (int blocks = 0; blocks < 65536 && connection.write(block); ++blocks) {
            *sent += block.size();
        }
        connection.close();
    });
    // The plain services refuse the cut reply as too long. The keyed service reads it as JSON
    // instead and quotes its start, so only a prefix of that message is checked.
    const std::pair<const char*, const char*> rows[] = {
        {"tencent", "reply longer than 64 KiB"},
        {"isgd", "reply longer than 64 KiB"},
        {"keyed", "service said: http://t.test/xxxx"},
    };
    for (const auto& [service, reason] : rows) {
        SCOPED_TRACE(service);
        *sent = 0;
        const CliRun run = shorten({"-s", service, "--endpoint", plain.origin()});
        EXPECT_EQ(run.out, "\n");
        EXPECT_EQ(run.err.find(std::string("brevora-cli: ") + kAddress + ": " + reason), 0U)
            << run.err;
        EXPECT_EQ(run.status, 1);
        // This is the bound on what the server managed to send before the client went.
        EXPECT_LT(sent->load(), 32U * 1024 * 1024);
    }
}

// A link of exactly 64 KiB is read whole; one byte more and the reply is cut.
TEST_F(ShortenProcessTest, TheReplyBoundIs64KiBExactly) {
    const std::string link = "http://t.test/" + std::string(64 * 1024 - 14, 'x');
    plain.route("*", TestServer::reply("200 OK", "", link));
    EXPECT_EQ(shorten({"--endpoint", plain.origin()}).out, link + "\n");
    // A single byte more than the bound.
    plain.route("*", TestServer::reply("200 OK", "", link + "x"));
    const CliRun run = shorten({"--endpoint", plain.origin()});
    EXPECT_EQ(run.err, std::string("brevora-cli: ") + kAddress + ": reply longer than 64 KiB\n");
}

// Sina's link may stand anywhere in its page, so the page is read whole.
TEST_F(ShortenProcessTest, SinasLinkIsFoundPast64KiB) {
    // 200 KiB of blanks come before the marker, far past the 64 KiB other replies are cut at.
    tls.route("*", TestServer::reply(
                       "200 OK", "",
                       std::string(200 * 1024, ' ') + "scope.short_url = \" http://t.test/2 \""));
    EXPECT_EQ(shorten({"-s", "sina", "--endpoint", tls.origin()}).out, "http://t.test/2\n");
}

// --max-time bounds one input's exchange whatever --timeout allows each phase: a reply
// dripped a byte every 100 ms is never silent for long enough to time out.
TEST_F(ShortenProcessTest, MaxTimeBoundsTheWholeExchange) {
    // The body is announced as 200 bytes and sent one byte every 100 ms, taking 20 seconds. No gap
    // comes near the one-second --timeout.
    plain.route("*", [](const Request&, Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n");
        connection.drip(std::string(200, 'x'), std::chrono::milliseconds(100));
    });
    const auto start = std::chrono::steady_clock::now();
    // --max-time 0.5 must end the exchange long before the body is complete.
    const CliRun run =
        shorten({"--endpoint", plain.origin(), "--timeout", "1", "--max-time", "0.5", "--json"});
    // Ten seconds is far below the twenty the drip would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["error"], "timed out after 0.5 s");
    EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace brevora::test
