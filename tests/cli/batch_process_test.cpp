// The real brevora-cli over batches as a user meets them: slow links among fast ones, input
// typed a line at a time, output to a terminal, a full disk or a reader that goes away, and
// the edges of the input itself.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch/input_lines.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"
#include "tests/support/watchdog.h"

namespace brevora::test {
namespace {

using namespace std::chrono_literals;

// Generous: a bound on a hang, never on speed.
constexpr auto kPatience = 10s;

// Answers each request for /fast/<n> at once with a 302 to /to/<n>, counting them.
class FastLinks {
public:
    explicit FastLinks(TestServer& server) {
        server.route("*", [this](const Request& request, Connection& connection) {
            std::string to = "/to" + request.path;
            if (request.path.starts_with("/fast/")) {
                ++answered_;
                to = "/to/" + request.path.substr(6);
            }
            connection.respond("302 Found", "Location: " + to + "\r\n");
        });
    }
    std::size_t answered() const { return answered_.load(); }

private:
    std::atomic<std::size_t> answered_ = 0;
};

// Slow links among fast ones, -j 8: while each slow link is held, the server goes on
// receiving the other links' requests, all of them, the ones far behind included.
TEST(BatchProcessTest, SlowLinksHoldUpNoOtherRequests) {
    TestServer server;
    FastLinks fast(server);
    constexpr std::size_t kFast = 120;
    std::mutex mutex;
    std::vector<std::size_t> fast_seen_by_slow;
    server.route("/slow", [&](const Request&, Connection& connection) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (fast.answered() < kFast && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        {
            const std::lock_guard lock(mutex);
            fast_seen_by_slow.push_back(fast.answered());
        }
        connection.respond("302 Found", "Location: /slow-to\r\n");
    });
    std::vector<std::string> arguments{"resolve", "-j", "8"};
    std::string expected;
    for (std::size_t i = 0; i < kFast; ++i) {
        if (i % 40 == 0) {
            arguments.push_back(server.url("/slow?" + std::to_string(i)));
            expected += server.url("/slow-to") + "\n";
        }
        arguments.push_back(server.url("/fast/" + std::to_string(i)));
        expected += server.url("/to/" + std::to_string(i)) + "\n";
    }
    const CliRun run = run_cli(arguments);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fast_seen_by_slow, std::vector<std::size_t>(3, kFast));
}

// Lines written one at a time, each only once the record of the one before has come: a
// record goes out as soon as its answer is in, not when more input arrives.
TEST(BatchProcessTest, EachRecordOfATrickledInputComesBeforeTheNextLine) {
    TestServer server;
    FastLinks fast(server);
    ChildProcess cli({cli_program(), "resolve", "-j", "4"});
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        cli.write_input(server.url("/fast/" + std::to_string(i)) + "\n");
        const auto line = cli.read_line(kPatience);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(*line, server.url("/to/" + std::to_string(i)));
    }
    const CliRun run = cli.finish();
    EXPECT_EQ(run.status, 0) << run.err;
}

// Output blocked (nobody reads it): the program stops reading its input after a bounded
// amount, however much is offered.
TEST(BatchProcessTest, StopsReadingInputWhileOutputIsBlocked) {
    const Watchdog watchdog("a batch of 48,000 repeats", std::chrono::seconds(120));
    TestServer server;
    FastLinks fast(server);
    ChildProcess cli({cli_program(), "resolve", "-q", "-j", "4"});
    // Lines of 100 bytes: megabytes of input in few enough records to write quickly.
    std::string line = server.url("/fast/x?");
    line += std::string(99 - line.size(), 'p') + "\n";
    // Repeats are not requested again, yet still read, remembered and written.
    std::string input;
    constexpr std::size_t kLines = 48000;
    for (std::size_t i = 0; i < kLines; ++i) {
        input += line;
    }
    std::atomic<std::size_t> written = 0;
    std::thread writer([&cli, &input, &written] {
        // Written in pieces so that how far it got can be seen while it blocks.
        std::string_view rest = input;
        while (!rest.empty()) {
            const std::size_t piece = std::min<std::size_t>(rest.size(), 4096);
            cli.write_input(rest.substr(0, piece));
            written += piece;
            rest.remove_prefix(piece);
        }
        cli.close_input();
    });
    std::size_t last = written.load();
    for (int quiet = 0, round = 0; quiet < 10 && round < 400; ++round) {
        std::this_thread::sleep_for(50ms);
        quiet = written.load() == last ? quiet + 1 : 0;
        last = written.load();
    }
    // Pipes hold some 64 KiB each way, stdio a few KiB, the program its bounded read-ahead
    // and window of records: a small part of the whole.
    EXPECT_LT(last, std::size_t{1024 * 1024});
    EXPECT_GT(input.size(), std::size_t{4 * 1024 * 1024});
    const CliRun run = cli.finish(false);  // the writer closes it when done
    writer.join();
    EXPECT_EQ(lines_of(run.out).size(), kLines);
    EXPECT_EQ(run.status, 0);
}

// A full disk is an error of its own for every command that writes to standard output.
TEST(BatchProcessTest, AFullDiskIsAWriteError) {
    TestServer server;
    FastLinks fast(server);
    const std::vector<std::vector<std::string>> commands{
        {"resolve", server.url("/fast/1")},
        {"resolve", "--json", server.url("/fast/1"), server.url("/fast/2")},
        {"shorten", "-s", "tencent", "--endpoint", server.origin(), "http://a.test/"},
        {"services"},
        {"--help"},
        {"resolve", "--help"},
        {"--version"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front() + " " + command.back());
        std::vector<std::string> argv{cli_program()};
        argv.insert(argv.end(), command.begin(), command.end());
        ChildProcess cli(argv, {{}, "/dev/full"});
        const CliRun run = cli.finish();
        EXPECT_EQ(run.err, "brevora-cli: write error: No space left on device\n");
        EXPECT_EQ(run.status, 3);
    }
}

// `| head -1`: the reader goes away after one line; that is no error of the run, whether
// SIGPIPE ends the program or, ignored, the write fails.
TEST(BatchProcessTest, AReaderThatGoesAwayEndsTheRunQuietly) {
    TestServer server;
    FastLinks fast(server);
    std::string input;
    for (int i = 0; i < 2000; ++i) {
        input += server.url("/fast/" + std::to_string(i)) + "\n";
    }
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored);
        ChildProcess cli({cli_program(), "resolve"}, {{}, {}, ignored});
        cli.write_input(input);
        cli.close_input();
        ASSERT_TRUE(cli.read_line(kPatience).has_value());
        cli.close_output();
        const CliRun run = cli.finish();
        EXPECT_EQ(run.err, "");
        if (ignored) {
            EXPECT_EQ(run.status, 3);
        }
    }
}

TEST(BatchProcessTest, InputEdges) {
    TestServer server;
    FastLinks fast(server);
    const std::string link = server.url("/fast/1");
    const std::string to = server.url("/to/1");
    const std::string host_port = "127.0.0.1:" + std::to_string(server.port());
    const std::string padding(cli::kLongestLine - link.size(), ' ');
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        std::string out;
        std::string err;
        std::size_t requests;
    };
    const Row rows[] = {
        {.name = "a byte order mark before a comment",
         .arguments = {},
         .input = "\xEF\xBB\xBF# links\n" + link + "\n",
         .out = to + "\n",
         .err = "",
         .requests = 1},
        {.name = "a byte order mark before a link",
         .arguments = {},
         .input = "\xEF\xBB\xBF" + link + "\n",
         .out = to + "\n",
         .err = "",
         .requests = 1},
        {.name = "- among the arguments",
         .arguments = {link, "-", link + "?x"},
         .input = server.url("/fast/2") + "\n",
         .out = to + "\n" + server.url("/to/2") + "\n" + to + "\n",
         .err = "",
         .requests = 3},
        {.name = "- alone",
         .arguments = {"-"},
         .input = link + "\n",
         .out = to + "\n",
         .err = "",
         .requests = 1},
        {.name = "repeats told by scheme, host case and default port",
         .arguments = {host_port + "/fast/1", link,
                       "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/fast/1",
                       "http://" + host_port + "/FAST/1"},
         .input = "",
         .out = to + "\n" + to + "\n" + to + "\n" + server.url("/to/FAST/1") + "\n",
         .err = "",
         .requests = 2},
        {.name = "a line of the longest length",
         .arguments = {},
         .input = link + padding + "\n",
         .out = to + "\n",
         .err = "",
         .requests = 1},
        {.name = "a line one byte too long, then more",
         .arguments = {},
         .input = link + padding + "x\n" + link + "\n",
         .out = "\n" + to + "\n",
         .err = "brevora-cli: " + link + "...: line too long\n",
         .requests = 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.clear_requests();
        std::vector<std::string> arguments{"resolve"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const CliRun run = run_cli(arguments, row.input);
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
        EXPECT_EQ(server.requests().size(), row.requests);
    }
}

// An input is echoed in a reason with its control characters escaped, never raw.
TEST(BatchProcessTest, AReasonShowsAnInputsControlCharactersEscaped) {
    const CliRun run = run_cli({"resolve", "\x1b]0;title\x07\x1b[2J.invalid"});
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.starts_with("brevora-cli: \\x1b]0;title\\x07\\x1b[2J.invalid: "))
        << run.err;
    EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace brevora::test
