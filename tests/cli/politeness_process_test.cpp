// The real brevora-cli asking hosts politely: HEAD with its GET fallback, retries after
// 429, 503 and resets, requests in flight per host and in all, the rate per host, and a
// 429 holding its host only. Servers on 127.0.0.2, 127.0.0.3 ... are hosts of their own.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A 302 to location; most tests end a request on it, so a successful retry shows as status 302.
Handler moved(std::string location) {
    return TestServer::reply("302 Found", "Location: " + location + "\r\n");
}

// Parses the --json output and returns hops[0]; at() throws if there are no hops.
nlohmann::json first_hop(const CliRun& run) {
    const nlohmann::json record = nlohmann::json::parse(run.out);
    return record["hops"].at(0);
}

// When each request of a path arrived, and what it was answered, in turn.
class Scripted {
public:
    // answers must not be empty, since the handler indexes answers_.size() - 1.
    explicit Scripted(std::vector<Handler> answers) : answers_(std::move(answers)) {}
    // The handler captures this, so the Scripted must outlive the server's use of it.
    Handler handler() {
        return [this](const Request& request, Connection& connection) {
            std::size_t n = 0;
            {
                // Index and arrival time are taken together under the lock, so concurrent requests
                // get distinct indexes.
                const std::lock_guard lock(mutex_);
                n = arrivals_.size();
                arrivals_.push_back(Clock::now());
            }
            // The nth request gets the nth answer, with the last repeating: {reset, reset, 302}
            // resets twice, then answers 302 to every later request; the answer runs outside the
            // lock.
            answers_[std::min(n, answers_.size() - 1)](request, connection);
        };
    }
    std::vector<Clock::time_point> arrivals() const {
        // Returns a copy taken under the lock, so the caller reads a snapshot while requests may
        // still arrive.
        const std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    std::vector<Handler> answers_;
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> arrivals_;
};

Handler reset_connection() {
    return [](const Request&, Connection& connection) { connection.reset(); };
}

// Formats time in UTC in the date form Retry-After accepts; gmtime_r fills a local struct instead
// of shared static storage.
std::string http_date(std::time_t time) {
    char text[64];
    std::tm parts{};
    gmtime_r(&time, &parts);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// A HEAD refused with 405 or 501 is sent again as GET on the same hop: two requests, attempts 2,
// and method GET in the record.
TEST(PolitenessProcessTest, HeadIsAskedAgainWithGetAfter405Or501) {
    TestServer server;
    for (const char* status : {"405 Method Not Allowed", "501 Not Implemented"}) {
        // Captures status by value; each pass routes /h afresh.
        server.route("/h", [status](const Request& request, Connection& connection) {
            if (request.method == "HEAD") {
                connection.respond(status);
            } else {
                connection.respond("302 Found", "Location: /there\r\n");
            }
        });
        server.clear_requests();
        // -I asks with HEAD first.
        const CliRun run = run_cli({"resolve", "--json", "-I", server.url("/h")});
        SCOPED_TRACE(status);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(first_hop(run)["method"], "GET");
        EXPECT_EQ(first_hop(run)["attempts"], 2);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2U);
        EXPECT_EQ(requests[0].method, "HEAD");
        EXPECT_EQ(requests[1].method, "GET");
    }
    // When HEAD is answered, --head takes one attempt and no GET follows.
    server.route("/ok", moved("/there"));
    server.clear_requests();
    const CliRun head = run_cli({"resolve", "--json", "--head", server.url("/ok")});
    EXPECT_EQ(first_hop(head)["method"], "HEAD");
    EXPECT_EQ(first_hop(head)["attempts"], 1);
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].method, "HEAD");
}

struct RetryAfterRow {
    const char* what;
    std::string status;
    // The Retry-After value, given the time the run starts.
    std::string (*retry_after)(std::time_t now);
};

// gtest prints a row by its name instead of its raw bytes.
void PrintTo(const RetryAfterRow& row, std::ostream* out) {
    *out << row.what;
}

// Each row waits a second at least, as the header counts whole seconds: one test a row.
class RetryAfterProcessTest : public testing::TestWithParam<RetryAfterRow> {};

// The server answers first with row.status and Retry-After, then 302; the second request must
// arrive at least a second after the first.
TEST_P(RetryAfterProcessTest, A429Or503IsAskedAgainAfterItsRetryAfter) {
    const RetryAfterRow& row = GetParam();
    TestServer server;
    // The header is built once, from the current wall time; the date row names now + 2 s, which,
    // with whole-second truncation, still leaves at least one second.
    Scripted answers(
        {TestServer::reply(row.status,
                           "Retry-After: " + row.retry_after(std::time(nullptr)) + "\r\n"),
         moved("/there")});
    server.route("/r", answers.handler());
    const CliRun run = run_cli({"resolve", "--json", server.url("/r")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(first_hop(run)["attempts"], 2);
    EXPECT_EQ(first_hop(run)["status"], 302);
    const auto arrivals = answers.arrivals();
    ASSERT_EQ(arrivals.size(), 2U);
    EXPECT_GE(arrivals[1] - arrivals[0], 1000ms);
}

const RetryAfterRow kRetryAfterRows[] = {
    {"429_in_seconds", "429 Too Many Requests", [](std::time_t) { return std::string("1"); }},
    {"429_as_a_date", "429 Too Many Requests", [](std::time_t now) { return http_date(now + 2); }},
    {"503_in_seconds", "503 Service Unavailable", [](std::time_t) { return std::string("1"); }},
};

// Test names come from row.what, so each name is made of letters, digits and underscores only, as
// gtest requires.
std::string retry_after_row_name(const testing::TestParamInfo<RetryAfterRow>& row) {
    return row.param.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, RetryAfterProcessTest, testing::ValuesIn(kRetryAfterRows),
                         retry_after_row_name);

// Every input fails with exit 1; the request count shows how many times each was asked.
TEST(PolitenessProcessTest, WhatIsNotWorthAskingAgainIsAskedOnce) {
    TestServer server;
    server.route("/503", TestServer::reply("503 Service Unavailable"));  // no Retry-After
    // A 500 is asked once even when it carries Retry-After: 0.
    server.route("/500", TestServer::reply("500 Internal Server Error", "Retry-After: 0\r\n"));
    // A wait of 5 s would pass --max-time 3, so no retry is made.
    server.route("/too-late", TestServer::reply("429 Too Many Requests", "Retry-After: 5\r\n"));
    // /busy is retried while retries remain: --retries 0 gives 1 request, 3 gives 4, and the
    // default gives 3, so the default allows 2 retries.
    server.route("/busy", TestServer::reply("429 Too Many Requests", "Retry-After: 0\r\n"));
    const std::vector<std::pair<std::vector<std::string>, std::size_t>> rows = {
        {{"resolve", server.url("/503")}, 1},
        {{"resolve", server.url("/500")}, 1},
        {{"resolve", "--max-time", "3", server.url("/too-late")}, 1},
        {{"resolve", "--retries", "0", server.url("/busy")}, 1},
        {{"resolve", "--retries", "3", server.url("/busy")}, 4},
        {{"resolve", server.url("/busy")}, 3},
    };
    for (const auto& [arguments, requests] : rows) {
        // The trace shows the address and the first argument after resolve.
        SCOPED_TRACE(arguments.back() + " " + arguments[1]);
        server.clear_requests();
        const CliRun run = run_cli(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(server.requests().size(), requests);
    }
}

// Two resets, then a 302: attempts 3, with the gaps between arrivals at least 500 ms and then at
// least 1000 ms.
TEST(PolitenessProcessTest, AResetConnectionIsAskedAgainAfterABackoff) {
    TestServer server;
    Scripted answers({reset_connection(), reset_connection(), moved("/there")});
    server.route("/r", answers.handler());
    const CliRun run = run_cli({"resolve", "--json", server.url("/r")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(first_hop(run)["attempts"], 3);
    const auto arrivals = answers.arrivals();
    ASSERT_EQ(arrivals.size(), 3U);
    EXPECT_GE(arrivals[1] - arrivals[0], 500ms);
    EXPECT_GE(arrivals[2] - arrivals[1], 1000ms);
}

// With --retries 1, two resets use the input up: exit 1, a stderr line naming the address, two
// arrivals.
TEST(PolitenessProcessTest, AResetLeftAfterTheRetriesFailsTheInput) {
    TestServer server;
    Scripted always({reset_connection()});
    server.route("/always", always.handler());
    const CliRun failed = run_cli({"resolve", "--retries", "1", server.url("/always")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "brevora-cli: " + server.url("/always") + ": connection reset\n");
    EXPECT_EQ(always.arrivals().size(), 2U);

    // Closed without an answer is a reset too.
    Scripted closed(
        {[](const Request&, Connection& connection) { connection.close(); }, moved("/there")});
    // The connection is closed on the first request and answered 302 on the second, so the run
    // succeeds on attempt 2.
    server.route("/closed", closed.handler());
    const CliRun after_close = run_cli({"resolve", "--json", server.url("/closed")});
    EXPECT_EQ(after_close.status, 0) << after_close.err;
    EXPECT_EQ(first_hop(after_close)["attempts"], 2);

    Scripted once({reset_connection(), moved("/there")});
    server.route("/off", once.handler());
    // With --retries 0 the first reset ends the input, and the queued 302 is never reached.
    EXPECT_EQ(run_cli({"resolve", "--retries", "0", server.url("/off")}).status, 1);
    EXPECT_EQ(once.arrivals().size(), 1U);
}

// Counts the requests under way at each host and in all, the most seen of each.
class InFlight {
public:
    // now_ and most_ have one slot per host index.
    explicit InFlight(std::size_t hosts) : now_(hosts), most_(hosts) {}
    // Counts rise before the pause and fall after it, so requests that overlap at the server show
    // in now_ and all_; the 302 is sent only after the counts drop.
    Handler slow(std::size_t host, std::chrono::milliseconds pause) {
        return [this, host, pause](const Request&, Connection& connection) {
            {
                const std::lock_guard lock(mutex_);
                starts_.emplace_back(host, Clock::now());
                // most_ keeps the peak for each host and most_all_ the peak over all hosts.
                most_[host] = std::max(most_[host], ++now_[host]);
                most_all_ = std::max(most_all_, ++all_);
            }
            std::this_thread::sleep_for(pause);
            {
                const std::lock_guard lock(mutex_);
                --now_[host];
                --all_;
            }
            connection.respond("302 Found", "Location: /there\r\n");
        };
    }
    std::vector<int> most() const {
        const std::lock_guard lock(mutex_);
        return most_;
    }
    int most_all() const {
        const std::lock_guard lock(mutex_);
        return most_all_;
    }
    // The hosts in the order their requests started.
    std::vector<std::size_t> order() const {
        const std::lock_guard lock(mutex_);
        std::vector<std::size_t> hosts;
        for (const auto& start : starts_) {
            hosts.push_back(start.first);
        }
        return hosts;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> now_;
    std::vector<int> most_;
    int all_ = 0;
    int most_all_ = 0;
    // Host index and time of each request, in the order they started.
    std::vector<std::pair<std::size_t, Clock::time_point>> starts_;
};

// Hosts 127.0.0.2, 127.0.0.3 ..., each answering /x?n slowly.
struct Hosts {
    // Host i listens on the loopback address ending in i + 2, so index 0 is 127.0.0.2.
    Hosts(std::size_t count, std::chrono::milliseconds pause) : counts(count) {
        for (std::size_t i = 0; i < count; ++i) {
            servers.push_back(
                std::make_unique<TestServer>(Loopback{static_cast<std::uint8_t>(i + 2)}));
            servers.back()->route("/x", counts.slow(i, pause));
        }
    }
    // A distinct query for each n makes every link an input of its own.
    std::string link(std::size_t host, int n) const {
        return servers[host]->url("/x?" + std::to_string(n));
    }
    // Declared before servers, so counts is built first and destroyed last, after the handlers
    // pointing at it are gone.
    InFlight counts;
    std::vector<std::unique_ptr<TestServer>> servers;
};

// 24 inputs over two hosts with -j 64: peaks of 3 at each host and 6 in all show --per-host is the
// limit that binds.
TEST(PolitenessProcessTest, NoMoreThanPerHostInFlightToOneHost) {
    Hosts hosts(2, 150ms);
    std::string input;
    for (int n = 0; n < 12; ++n) {
        input += hosts.link(0, n) + "\n" + hosts.link(1, n) + "\n";
    }
    const CliRun run = run_cli({"resolve", "-j", "64", "--per-host", "3"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(hosts.counts.most(), (std::vector<int>{3, 3}));
    EXPECT_EQ(hosts.counts.most_all(), 6);
}

// Four hosts with --per-host 4 would allow 16 at once; -j 5 caps the whole run at 5.
TEST(PolitenessProcessTest, NoMoreThanJobsInFlightInAll) {
    Hosts hosts(4, 150ms);
    std::string input;
    for (int n = 0; n < 6; ++n) {
        for (std::size_t host = 0; host < 4; ++host) {
            input += hosts.link(host, n) + "\n";
        }
    }
    const CliRun run = run_cli({"resolve", "-j", "5", "--per-host", "4"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(hosts.counts.most_all(), 5);
}

// Inputs of one host first: they wait for its one slot while the inputs after them, to
// other hosts, fill the -j slots.
TEST(PolitenessProcessTest, ABusyHostHoldsUpNoOtherHost) {
    // Host 0 gets 8 inputs first, then hosts 1 to 4 get two each: 16 inputs in all.
    Hosts hosts(5, 300ms);
    std::string input;
    for (int n = 0; n < 8; ++n) {
        input += hosts.link(0, n) + "\n";
    }
    for (int n = 0; n < 2; ++n) {
        for (std::size_t host = 1; host < 5; ++host) {
            input += hosts.link(host, n) + "\n";
        }
    }
    // --per-host 1 lets host 0 have one request at a time, leaving three of the -j 4 slots to
    // other hosts.
    const CliRun run = run_cli({"resolve", "-j", "4", "--per-host", "1"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(hosts.counts.most(), std::vector<int>(5, 1));
    EXPECT_EQ(hosts.counts.most_all(), 4);
    // Every other host was done with before the busy one had had half its inputs.
    const std::vector<std::size_t> order = hosts.counts.order();
    ASSERT_EQ(order.size(), 16U);
    // Finds the last start at another host; base() turns it into the end of the prefix that holds
    // it.
    const auto last_other =
        std::find_if(order.rbegin(), order.rend(), [](std::size_t host) { return host != 0; });
    // Hosts 1 to 4 have eight inputs, run three at a time during 300 ms pauses, while host 0 is
    // limited to one at a time.
    EXPECT_LE(std::count(order.begin(), last_other.base(), 0U), 4)
        << "requests to the busy host before the last to another";
}

// --rate 5 spaces starts at one host 200 ms apart; -j 8 and --per-host 8 leave the rate as the
// only limit.
TEST(PolitenessProcessTest, RateSpacesTheRequestsToOneHost) {
    TestServer server;
    Scripted answers({moved("/there")});
    server.route("/x", answers.handler());
    std::string input;
    for (int n = 0; n < 5; ++n) {
        input += server.url("/x?" + std::to_string(n)) + "\n";
    }
    const CliRun run = run_cli({"resolve", "-j", "8", "--per-host", "8", "--rate", "5"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto arrivals = answers.arrivals();
    ASSERT_EQ(arrivals.size(), 5U);
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        // 200 ms apart as sent; the server may read one a little late, not the next early.
        EXPECT_GE(arrivals[i] - arrivals[i - 1], 150ms) << "request " << i;
    }
}

TEST(PolitenessProcessTest, A429HoldsItsHostOnly) {
    // Two loopback addresses, so the two servers are counted as separate hosts.
    TestServer held(Loopback{2});
    TestServer other(Loopback{3});
    Scripted held_answers(
        {TestServer::reply("429 Too Many Requests", "Retry-After: 1\r\n"), moved("/there")});
    held.route("/x", held_answers.handler());
    Scripted other_answers({moved("/there")});
    other.route("/x", other_answers.handler());
    std::string input = held.url("/x?0") + "\n" + held.url("/x?1") + "\n" + held.url("/x?2") + "\n";
    for (int n = 0; n < 4; ++n) {
        input += other.url("/x?" + std::to_string(n)) + "\n";
    }
    // --retries 0: only the hold, not a retry, keeps the later requests back.
    const CliRun run = run_cli({"resolve", "-j", "8", "--per-host", "1", "--retries", "0"}, input);
    // Exit 1, since the input that got the 429 is not retried and fails.
    EXPECT_EQ(run.status, 1);
    const auto held_arrivals = held_answers.arrivals();
    ASSERT_EQ(held_arrivals.size(), 3U);
    // The hold keeps held's second request back for the full second of Retry-After.
    EXPECT_GE(held_arrivals[1] - held_arrivals[0], 1000ms);
    const auto other_arrivals = other_answers.arrivals();
    ASSERT_EQ(other_arrivals.size(), 4U);
    // All four requests to the other host arrive before held's second: the hold does not reach
    // other hosts.
    EXPECT_LT(other_arrivals.back(), held_arrivals[1]);
}

}  // namespace
}  // namespace brevora::test
