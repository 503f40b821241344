// The real brevora-cli following chains through servers that misbehave. Every row must
// end within a generous bound (a guard against hangs, not a speed check) with the record
// and the reason it gives; the other links of a batch still finish.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::string_view_literals;

#include "tests/cli/cli_process.h"
#include "tests/net/misbehaving_servers.h"

namespace brevora::test {
namespace {

using hostile::wall_time;

constexpr double kHangBoundSeconds = 20;

// A page whose head sends its visitor on, then a body that never ends (4 GiB, in blocks of
// 64 KiB), counting into `sent` the bytes written before the client went away.
Handler endless_page_behind_meta_refresh(
    std::shared_ptr<std::atomic<std::size_t>> sent = std::make_shared<std::atomic<std::size_t>>()) {
    return [sent](const Request& request, Connection& connection) {
        if (request.path != "/") {
            connection.respond("200 OK", "Content-Type: text/plain\r\n", "arrived");
            return;
        }
        connection.write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
            "<html><head><meta http-equiv=\"refresh\" content=\"0;url=/arrived\"></head><body>");
        const std::string block(64 * 1024, 'x');
        for (int blocks = 0; blocks < 65536 && connection.write(block); ++blocks) {
            *sent += block.size();
        }
        connection.close();
    };
}

// Each address redirects to a new one, for ever.
Handler endless_chain() {
    return [](const Request& request, Connection& connection) {
        connection.respond("302 Found", "Location: " + request.path + "x\r\n");
    };
}

// "<html><head><meta http-equiv="refresh" content="0;url=/arrived"></head></html>", gzip.
constexpr std::string_view kGzipMetaRefresh =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\x25\xcc\xd1\x0d\x80\x20\x0c\x05\xc0\x55\x48\xff"
    "\x0d\xfe\x5b\xd8\x85\xc8\x33\x25\x01\xd4\x5a\x98\xdf\x44\x07\xb8\x63\xb1\x56\x23\x0b\x52"
    "\x8e\xdc\x60\xc9\x89\xd9\xb5\xe0\x1e\x65\x06\x52\x1c\x8a\x47\xc8\xed\x67\x37\x74\x0b\xb4"
    "\x6e\x43\x6b\xf0\x49\xb5\x4c\x64\x8a\xec\x7f\xea\xbf\xe7\x05\xef\x62\x24\xda\x4e\x00\x00"
    "\x00"sv;

// `first` answers the path "/", a plain 200 every other path.
Handler then_arrived(Handler first) {
    return [first = std::move(first)](const Request& request, Connection& connection) {
        if (request.path == "/") {
            first(request, connection);
        } else {
            connection.respond("200 OK", "Content-Type: text/plain\r\n", "arrived");
        }
    };
}

Handler huge_location(std::size_t size) {
    return [size](const Request&, Connection& connection) {
        connection.respond("302 Found", "Location: /" + std::string(size, 'l') + "\r\n");
    };
}

TEST(MisbehavingChainsTest, EachRowEndsWithItsRecord) {
    struct Row {
        const char* name;
        Handler handler;
        std::string result_path;  // empty: no result
        std::string reason;
        std::size_t hops;
    };
    const Row rows[] = {
        {.name = "an endless chain",
         .handler = endless_chain(),
         .result_path = "",
         .reason = "too many redirects",
         .hops = 21},
        {.name = "a Location of 100 KiB",
         .handler = huge_location(100 * 1024),
         .result_path = "",
         .reason = "response header too large",
         .hops = 1},
        {.name = "a Location of 1 MiB",
         .handler = huge_location(1024 * 1024),
         .result_path = "",
         .reason = "response header too large",
         .hops = 1},
        {.name = "a Location of 60 KiB",
         .handler = huge_location(60 * 1024),
         .result_path = "",
         .reason = "redirect loop",
         .hops = 2},
        {.name = "an endless page behind a meta refresh",
         .handler = endless_page_behind_meta_refresh(),
         .result_path = "/arrived",
         .reason = "",
         .hops = 2},
        {.name = "a redirect to file:",
         .handler = hostile::redirect("302 Found", "file:///etc/passwd"),
         .result_path = "",
         .reason = "refused scheme (file)",
         .hops = 1},
        {.name = "a NUL in a header line",
         .handler = hostile::nul_in_header(),
         .result_path = "",
         .reason = "no response",
         .hops = 1},
        {.name = "a body cut off after a refresh head",
         .handler = hostile::reset_in_body("200 OK", "Refresh: 0;url=/x\r\n"),
         .result_path = "",
         .reason = "response cut off",
         .hops = 1},
        {.name = "a reply that is not HTTP",
         .handler = hostile::raw("SSH-2.0-OpenSSH_9.2\r\n\x01\x02"),
         .result_path = "",
         .reason = "not an HTTP reply",
         .hops = 1},
        {.name = "a 305 names a proxy, no page",
         .handler = hostile::redirect("305 Use Proxy", "http://127.0.0.1:9/"),
         .result_path = "/",
         .reason = "",
         .hops = 1},
        {.name = "two different Locations",
         .handler = TestServer::reply("302 Found", "Location: /a\r\nLocation: /b\r\n"),
         .result_path = "",
         .reason = "two different Location headers",
         .hops = 1},
        {.name = "the same Location twice",
         .handler =
             then_arrived(TestServer::reply("302 Found", "Location: /a\r\nLocation: /a\r\n")),
         .result_path = "/a",
         .reason = "",
         .hops = 2},
        {.name = "a 429 left after the retries",
         .handler = TestServer::reply("429 Too Many Requests", "Retry-After: 0\r\n"),
         .result_path = "",
         .reason = "rate limited (HTTP 429) at hop 1",
         .hops = 1},
        {.name = "a Retry-After longer than may be waited",
         .handler = TestServer::reply("503 Service Unavailable", "Retry-After: 120\r\n"),
         .result_path = "",
         .reason = "asked to wait 120 s",
         .hops = 1},
        {.name = "a gzip page nobody asked for, with a meta refresh",
         .handler = then_arrived(
             TestServer::reply("200 OK", "Content-Type: text/html\r\nContent-Encoding: gzip\r\n",
                               std::string(kGzipMetaRefresh))),
         .result_path = "/arrived",
         .reason = "",
         .hops = 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestServer server;
        server.route("*", row.handler);
        CliRun run;
        const auto took = wall_time([&] {
            run = run_cli({"resolve", "-L", "--json", server.url("/")});
        });
        EXPECT_LT(took.count(), kHangBoundSeconds);
        const auto record = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_TRUE(record.is_object()) << run.out;
        if (row.result_path.empty()) {
            EXPECT_TRUE(record["result"].is_null());
            const std::string error = record["error"].get<std::string>();
            EXPECT_TRUE(error.ends_with(row.reason)) << error;
            // Past the first request the reason names the hop it ended at.
            EXPECT_EQ(error.starts_with("at hop " + std::to_string(row.hops) + " ("), row.hops > 1)
                << error;
            EXPECT_EQ(run.status, 1);
        } else {
            EXPECT_EQ(record["result"], server.url(row.result_path));
            EXPECT_EQ(run.status, 0) << run.err;
        }
        EXPECT_EQ(record["hops"].size(), row.hops);
    }
}

// A body is decoded as a browser decodes it, while the request stays the window's: no
// Accept-Encoding line offers what the server sent unasked.
TEST(MisbehavingChainsTest, AnUnaskedGzipPageIsReadWithoutOfferingIt) {
    TestServer server;
    server.route("*", then_arrived(TestServer::reply(
                          "200 OK", "Content-Type: text/html\r\nContent-Encoding: gzip\r\n",
                          std::string(kGzipMetaRefresh))));
    const CliRun run = run_cli({"resolve", "-L", server.url("/")});
    EXPECT_EQ(run.out, server.url("/arrived") + "\n");
    const std::vector<Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].header("Accept-Encoding"), std::nullopt);
}

// A page that sends its visitor on in its head and then a body without end: the client
// reads 64 KiB and leaves. The server counts what it could send before the client went:
// loopback buffers hold a few MiB, far below what a read of 64 MiB would take.
TEST(MisbehavingChainsTest, BytesServedBehindAMetaRefreshAreBounded) {
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    TestServer server;
    server.route("*", endless_page_behind_meta_refresh(sent));
    const CliRun run = run_cli({"resolve", "-L", server.url("/")});
    EXPECT_EQ(run.out, server.url("/arrived") + "\n");
    EXPECT_LT(sent->load(), 32U * 1024 * 1024);
}

// --max-time bounds one input whatever each request's own timeouts allow: a head dripped a
// byte a second (within --timeout 5) and a chain of hops each slow but in time.
TEST(MisbehavingChainsTest, MaxTimeBoundsTheWholeInput) {
    TestServer dripping;
    dripping.route("*", hostile::drip_head());
    CliRun run;
    auto took = wall_time([&] {
        run = run_cli({"resolve", "--timeout", "5", "--max-time", "0.7", dripping.url("/")});
    });
    EXPECT_LT(took.count(), 4);
    EXPECT_EQ(run.err, "brevora-cli: " + dripping.url("/") + ": timed out after 0.7 s\n");
    EXPECT_EQ(run.status, 1);

    TestServer slow;
    slow.route("*", [](const Request& request, Connection& connection) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        connection.respond("302 Found", "Location: " + request.path + "x\r\n");
    });
    took = wall_time([&] {
        run = run_cli({"resolve", "-L", "--json", "--max-time", "0.7", slow.url("/")});
    });
    EXPECT_LT(took.count(), 4);
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["error"], "at hop 2 (" + slow.url("/x") + "): timed out after 0.7 s");
    EXPECT_EQ(record["hops"].size(), 2U);
    EXPECT_EQ(record["last"], slow.url("/x"));
    EXPECT_EQ(run.status, 1);
}

TEST(MisbehavingChainsTest, AServerThatNeverAnswersHoldsUpOnlyItsOwnLink) {
    TestServer silent;
    silent.route("*", hostile::silent());
    TestServer sound;
    sound.route("*", TestServer::reply("302 Found", "Location: /there\r\n"));
    std::string input = silent.url("/") + "\n";
    std::string expected = "\n";
    for (int i = 0; i < 30; ++i) {
        input += sound.url("/" + std::to_string(i)) + "\n";
        expected += sound.url("/there") + "\n";
    }
    CliRun run;
    const auto took = wall_time([&] {
        run = run_cli({"resolve", "-j", "4", "--timeout", "0.5"}, input);
    });
    EXPECT_LT(took.count(), kHangBoundSeconds);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "brevora-cli: " + silent.url("/") + ": timed out (no data for 0.5 s)\n");
    EXPECT_EQ(sound.requests().size(), 30U);
    EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace brevora::test
