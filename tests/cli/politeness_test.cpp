// The schedule of requests per host (on a clock the test moves), Retry-After, and when a
// hop is asked again.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "cli/hop_attempts.h"
#include "cli/host_gate.h"
#include "cli/host_schedule.h"
#include "cli/retry_after.h"

namespace brevora::cli {
namespace {

using namespace std::chrono_literals;
using Clock = HostSchedule::Clock;
using Ticket = HostSchedule::Ticket;

// Every test counts its times from this point, 1000 hours past the clock's epoch. The schedule
// only sees times the test hands it, so going from kStart to kStart + 250ms is the whole passage
// of time.
const Clock::time_point kStart = Clock::time_point{} + 1000h;

// With per_host 2, the first start lets a[0] and a[1] go, then b, in enqueue order. A second start
// at the same time starts nothing: a is at its cap and b has nothing more queued.
TEST(HostScheduleTest, NoMoreThanPerHostToOneHostAndOthersGoOn) {
    HostSchedule schedule({.in_flight = 100, .per_host = 2});
    std::vector<Ticket> a;
    for (int i = 0; i < 5; ++i) {
        a.push_back(schedule.enqueue("a"));
    }
    const Ticket b = schedule.enqueue("b");
    EXPECT_EQ(schedule.start(kStart).started, (std::vector<Ticket>{a[0], a[1], b}));
    EXPECT_TRUE(schedule.start(kStart).started.empty());
    EXPECT_EQ(schedule.under_way(), 3U);
    // Each finish frees one slot on its own host. Finishing a lets a[2] go. Finishing b starts
    // nothing, because b's queue is empty and a is full again.
    schedule.finish("a", kStart);
    EXPECT_EQ(schedule.start(kStart).started, std::vector<Ticket>{a[2]});
    schedule.finish("b", kStart);
    EXPECT_TRUE(schedule.start(kStart).started.empty());
}

// in_flight 3 caps starts across all hosts, and the oldest tickets go first. Finishing c frees a
// global slot, which goes to tickets[3] on host d, the oldest still waiting. Finishing a and b
// opens two slots, taken by tickets[4] and tickets[5], so three are under way again.
TEST(HostScheduleTest, NoMoreThanInFlightInAllOldestFirst) {
    HostSchedule schedule({.in_flight = 3, .per_host = 4});
    std::vector<Ticket> tickets;
    for (const char* host : {"a", "b", "c", "d", "a", "e"}) {
        tickets.push_back(schedule.enqueue(host));
    }
    EXPECT_EQ(schedule.start(kStart).started,
              (std::vector<Ticket>{tickets[0], tickets[1], tickets[2]}));
    schedule.finish("c", kStart);
    EXPECT_EQ(schedule.start(kStart).started, std::vector<Ticket>{tickets[3]});
    schedule.finish("a", kStart);
    schedule.finish("b", kStart);
    EXPECT_EQ(schedule.start(kStart).started, (std::vector<Ticket>{tickets[4], tickets[5]}));
    EXPECT_EQ(schedule.under_way(), 3U);
}

// Rate 4 spaces starts to one host by 250 ms. first and other go at once. second is handed back in
// fronts rather than started, and ready_at names kStart + 250ms as its time.
TEST(HostScheduleTest, RateSpacesTheStartsToOneHost) {
    HostSchedule schedule({.in_flight = 100, .per_host = 100, .rate = 4});
    const Ticket first = schedule.enqueue("a");
    const Ticket second = schedule.enqueue("a");
    const Ticket other = schedule.enqueue("b");
    const auto moves = schedule.start(kStart);
    EXPECT_EQ(moves.started, (std::vector<Ticket>{first, other}));
    EXPECT_EQ(moves.fronts, std::vector<Ticket>{second});
    EXPECT_EQ(schedule.ready_at(second, kStart), kStart + 250ms);
    // One millisecond early starts nothing, while exactly 250 ms later starts second, so a ticket
    // is ready at its ready_at time itself.
    EXPECT_TRUE(schedule.start(kStart + 249ms).started.empty());
    EXPECT_EQ(schedule.start(kStart + 250ms).started, std::vector<Ticket>{second});
    // A host left alone keeps one token, no more: no burst after a pause.
    const Ticket later1 = schedule.enqueue("a");
    const Ticket later2 = schedule.enqueue("a");
    // Ten idle seconds at rate 4 would be worth 40 starts, yet only later1 goes and later2 waits a
    // further 250 ms.
    EXPECT_EQ(schedule.start(kStart + 10s).started, std::vector<Ticket>{later1});
    EXPECT_EQ(schedule.ready_at(later2, kStart + 10s), kStart + 10s + 250ms);
}

// hold keeps the later of the ends it is given, so the 5 s hold stands after the 2 s one. b starts
// at once while a waits, and 4999 ms is still too early for a.
TEST(HostScheduleTest, AHoldStopsOnlyItsHost) {
    HostSchedule schedule({.in_flight = 100, .per_host = 4});
    schedule.hold("a", kStart + 5s);
    schedule.hold("a", kStart + 2s);  // an earlier end does not shorten it
    const Ticket a = schedule.enqueue("a");
    const Ticket b = schedule.enqueue("b");
    EXPECT_EQ(schedule.start(kStart).started, std::vector<Ticket>{b});
    EXPECT_EQ(schedule.ready_at(a, kStart), kStart + 5s);
    EXPECT_TRUE(schedule.start(kStart + 4999ms).started.empty());
    EXPECT_EQ(schedule.start(kStart + 5s).started, std::vector<Ticket>{a});
}

// per_host 1 keeps a2 and a3 queued behind a1, and first reports a2 as the head of a's queue.
// cancel returns the ticket that leads after the removal, a3. Cancelling a2 again gives nullopt
// because it is gone. Once a1 finishes, a3 starts and a2 never does.
TEST(HostScheduleTest, ACancelledTicketNeverStartsAndItsSuccessorLeads) {
    HostSchedule schedule({.in_flight = 100, .per_host = 1});
    const Ticket a1 = schedule.enqueue("a");
    const Ticket a2 = schedule.enqueue("a");
    const Ticket a3 = schedule.enqueue("a");
    EXPECT_EQ(schedule.start(kStart).started, std::vector<Ticket>{a1});
    EXPECT_EQ(schedule.first("a"), a2);
    EXPECT_EQ(schedule.cancel(a2, kStart), a3);
    EXPECT_EQ(schedule.cancel(a2, kStart), std::nullopt);
    schedule.finish("a", kStart);
    EXPECT_EQ(schedule.start(kStart).started, std::vector<Ticket>{a3});
}

// Each of 1000 hosts starts and finishes one request at kStart, spending its one token at rate 1.
// At kStart the test expects more than 64 hosts still known. A start two seconds later, past every
// host's token time, leaves none.
TEST(HostScheduleTest, IdleHostsAreForgotten) {
    HostSchedule schedule({.in_flight = 1000, .per_host = 4, .rate = 1});
    for (int i = 0; i < 1000; ++i) {
        const std::string host = "h" + std::to_string(i);
        schedule.enqueue(host);
        schedule.start(kStart);
        schedule.finish(host, kStart);
    }
    // Each still owes its token's time; once past, they go.
    EXPECT_GT(schedule.hosts_known(), 64U);
    schedule.start(kStart + 2s);
    EXPECT_EQ(schedule.hosts_known(), 0U);
}

// One Retry-After case: the header text, and the wait in seconds, or nullopt where the value is
// refused.
struct RetryAfterRow {
    const char* value;
    std::optional<long long> seconds;
};

TEST(RetryAfterTest, SecondsOrADate) {
    // Sun, 06 Nov 1994 08:49:37 GMT
    constexpr std::time_t kNow = 784111777;
    // A date becomes its distance ahead of kNow in seconds; the first date row lies 10 seconds
    // past it. The three date spellings all count. A date already past gives 0 rather than a
    // refusal. Seconds may be padded with spaces, and an overflowing count is clamped to
    // 2147483647. Empty, negative, fractional, worded or trailing-junk values are refused.
    const RetryAfterRow rows[] = {
        {"0", 0},
        {"120", 120},
        {" 7 ", 7},
        {"99999999999999999999", 2147483647},
        {"Sun, 06 Nov 1994 08:49:47 GMT", 10},
        {"Sunday, 06-Nov-94 08:50:37 GMT", 60},
        {"Sun Nov  6 08:49:57 1994", 20},
        {"Sun, 06 Nov 1994 08:00:00 GMT", 0},  // past
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"12abc", std::nullopt},
    };
    for (const RetryAfterRow& row : rows) {
        SCOPED_TRACE(row.value);
        const auto wait = retry_after_wait(row.value, kNow);
        // ASSERT ends the test at the first row whose presence differs, so the dereference below
        // runs only when both sides hold a value.
        ASSERT_EQ(wait.has_value(), row.seconds.has_value());
        if (wait) {
            EXPECT_EQ(wait->count(), *row.seconds);
        }
    }
}

// Builds an answer that got a status, carrying the Retry-After text it came with.
HopAnswer answered(int status, std::string retry_after = {}) {
    HopAnswer answer;
    answer.status = status;
    answer.retry_after = std::move(retry_after);
    return answer;
}

// Builds an answer with no status, only the transfer failure that ended it.
HopAnswer failed(TransferFailure failure) {
    HopAnswer answer;
    answer.failure = failure;
    return answer;
}

// One retry case: the answer, the retries already made, the retries allowed, the time the input
// has left, and the expected wait, or nullopt for no retry.
struct RetryRow {
    const char* what;
    HopAnswer answer;
    int retries_made;
    int retries;
    std::chrono::milliseconds left;
    std::optional<std::chrono::milliseconds> wait;
};

// Only 429 and 503 with a readable Retry-After retry on status. Their wait may be at most 60 s, so
// 60 passes and 61 does not. It must also be under the time left, so 30 s against 30 s left fails.
// Resets and connect timeouts back off from 500 ms, doubling per retry made: 0, 1 and 2 give
// 500ms, 1s and 2s, capped at 60 s. Other failures and statuses, retries 0, or 2 made of 2 give
// nullopt.
TEST(RetryWaitTest, OnlyWhatIsWorthAskingAgainWithinTheTimeLeft) {
    const std::time_t now = 1700000000;
    const RetryRow rows[] = {
        {"429 seconds", answered(429, "3"), 0, 2, 60s, 3s},
        {"503 seconds", answered(503, "1"), 1, 2, 60s, 1s},
        {"429 at the longest wait", answered(429, "60"), 0, 2, 600s, 60s},
        {"429 past the longest wait", answered(429, "61"), 0, 2, 600s, std::nullopt},
        {"429 beyond the time left", answered(429, "30"), 0, 2, 30s, std::nullopt},
        {"past the longest and the time left", answered(429, "3600"), 0, 2, 59s, std::nullopt},
        {"429 without Retry-After", answered(429), 0, 2, 60s, std::nullopt},
        {"429 unreadable Retry-After", answered(429, "later"), 0, 2, 60s, std::nullopt},
        {"500 with Retry-After", answered(500, "1"), 0, 2, 60s, std::nullopt},
        {"404", answered(404), 0, 2, 60s, std::nullopt},
        {"302 with Retry-After", answered(302, "1"), 0, 2, 60s, std::nullopt},
        {"reset first", failed(TransferFailure::reset), 0, 2, 60s, 500ms},
        {"reset second", failed(TransferFailure::reset), 1, 2, 60s, 1s},
        {"reset third", failed(TransferFailure::reset), 2, 5, 60s, 2s},
        {"reset past the retries", failed(TransferFailure::reset), 2, 2, 60s, std::nullopt},
        {"connect timeout", failed(TransferFailure::connect_timeout), 0, 2, 60s, 500ms},
        {"backoff capped", failed(TransferFailure::reset), 90, 100, 600s, 60s},
        {"retries off", answered(429, "1"), 0, 0, 60s, std::nullopt},
        {"reset, retries off", failed(TransferFailure::reset), 0, 0, 60s, std::nullopt},
        {"timeout", failed(TransferFailure::timeout), 0, 2, 60s, std::nullopt},
        {"refused", failed(TransferFailure::connect), 0, 2, 60s, std::nullopt},
        {"no response", failed(TransferFailure::no_response), 0, 2, 60s, std::nullopt},
    };
    for (const RetryRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(retry_wait(row.answer, row.retries_made, {.retries = row.retries}, row.left, now),
                  row.wait);
    }
}

// The wait a server asked for is named when it alone stops the retry: longer than may be
// waited, or than the input has left, with retries to make.
TEST(RetryWaitTest, AWaitTooLongIsRefusedWithTheServersSeconds) {
    const std::time_t now = 1700000000;
    // refused_wait names the server's seconds only when the wait alone blocks a retry. 120 s is
    // past the longest wait. The date lies 7200 s after now. 30 s meets the 30 s left. Spent
    // retries, no header, a status not retried, or a wait that would be taken give nullopt.
    const RetryRow rows[] = {
        {"past the longest wait", answered(429, "120"), 0, 2, 600s, 120s},
        {"as a date", answered(503, "Wed, 15 Nov 2023 00:13:20 GMT"), 0, 2, 600s, 7200s},
        {"beyond the time left", answered(503, "30"), 1, 2, 30s, 30s},
        {"within both", answered(429, "60"), 0, 2, 600s, std::nullopt},
        {"no retries left", answered(429, "120"), 2, 2, 600s, std::nullopt},
        {"no Retry-After", answered(429), 0, 2, 600s, std::nullopt},
        {"not asked to wait", answered(500, "120"), 0, 2, 600s, std::nullopt},
    };
    for (const RetryRow& row : rows) {
        SCOPED_TRACE(row.what);
        const auto refused =
            refused_wait(row.answer, row.retries_made, {.retries = row.retries}, row.left, now);
        ASSERT_EQ(refused.has_value(), row.wait.has_value());
        if (refused) {
            // refused is converted to milliseconds to compare with the row's wait; for the date
            // row, 7200 s compares equal to 7200s.
            EXPECT_EQ(std::chrono::milliseconds(*refused), *row.wait);
        }
    }
}

// A hop asked of a list of answers in turn, the methods and waits recorded.
struct Scripted {
    // Answers handed out in order, one per request. Each script holds as many answers as the
    // requests its test expects.
    std::deque<HopAnswer> answers{};
    // The method of each request made, HEAD or GET, in order.
    std::vector<std::string> methods{};
    // Each wait ask_hop asked for between attempts, recorded instead of slept.
    std::vector<std::chrono::milliseconds> waits{};

    // Runs ask_hop with a request that pops the next scripted answer, a fixed 60 s of time left,
    // and a wait that only records, so no test sleeps.
    HopAnswer run(const AttemptRules& rules) {
        return ask_hop(rules,
                       {.request =
                            [this](bool head) {
                                methods.emplace_back(head ? "HEAD" : "GET");
                                HopAnswer answer = answers.front();
                                answers.pop_front();
                                return answer;
                            },
                        .left = [] { return std::chrono::milliseconds(60s); },
                        .wait = [this](std::chrono::milliseconds wait) { waits.push_back(wait); }});
    }
};

// A HEAD answered 405 or 501 is asked again as GET with no wait in between, and attempts counts
// both requests. A HEAD's 404 stands after one attempt, and a GET's 405 is never retried.
TEST(AskHopTest, HeadFallsBackToGetOn405And501Only) {
    for (const int status : {405, 501}) {
        Scripted hop{.answers = {answered(status), answered(301)}};
        const HopAnswer answer = hop.run({.head = true});
        EXPECT_EQ(answer.status, 301);
        EXPECT_EQ(answer.attempts, 2);
        EXPECT_EQ(hop.methods, (std::vector<std::string>{"HEAD", "GET"}));
        EXPECT_TRUE(hop.waits.empty());
    }
    Scripted hop{.answers = {answered(404)}};
    EXPECT_EQ(hop.run({.head = true}).attempts, 1);
    Scripted get{.answers = {answered(405)}};
    EXPECT_EQ(get.run({}).status, 405);  // a GET's 405 is final
    EXPECT_EQ(get.methods, std::vector<std::string>{"GET"});
}

TEST(AskHopTest, RetriesUntilAnAnswerIsFinalOrTheRetriesAreSpent) {
    // The reset waits 500 ms and the 429 waits its 2 s, then 302 ends the run after three
    // attempts.
    Scripted recovering{
        .answers = {failed(TransferFailure::reset), answered(429, "2"), answered(302)}};
    const HopAnswer answer = recovering.run({.retries = 2});
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.attempts, 3);
    EXPECT_EQ(recovering.waits, (std::vector<std::chrono::milliseconds>{500ms, 2s}));

    // Three 503s with retries 2: the third answer is returned as final, with 3 attempts.
    Scripted stubborn{.answers = {answered(503, "1"), answered(503, "1"), answered(503, "1")}};
    const HopAnswer last = stubborn.run({.retries = 2});
    EXPECT_EQ(last.status, 503);
    EXPECT_EQ(last.attempts, 3);

    Scripted off{.answers = {failed(TransferFailure::reset)}};
    EXPECT_EQ(off.run({.retries = 0}).attempts, 1);

    // Asked to wait past the longest wait: never asked again before the server's time.
    Scripted patient{.answers = {answered(429, "3600")}};
    const HopAnswer refused = patient.run({.retries = 2});
    EXPECT_EQ(refused.attempts, 1);
    EXPECT_TRUE(patient.waits.empty());
    EXPECT_EQ(refused.wait_refused, std::chrono::seconds(3600));
}

// The key is the lower-cased host, without scheme or port, and text that is no address gives an
// empty key. A hex-spelt address is keyed in dotted form, and a non-ASCII name in its xn-- form.
TEST(HostKeyTest, TheHostNameLowerCased) {
    EXPECT_EQ(host_key("http://Example.COM:8080/x"), "example.com");
    EXPECT_EQ(host_key("https://127.0.0.2/"), "127.0.0.2");
    EXPECT_EQ(host_key("not an address"), "");
    // Counted under the host the request goes to, however it was spelt.
    EXPECT_EQ(host_key("http://0x7f.1/"), "127.0.0.1");
    EXPECT_EQ(host_key("http://B\xC3\xBC"
                       "cher.example/"),
              "xn--bcher-kva.example");
}

}  // namespace
}  // namespace brevora::cli
