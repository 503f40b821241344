// When a hop is asked again: the answers worth a retry, the waits, HEAD falling back to GET.

#include <gtest/gtest.h>

#include <deque>

#include "cli/chain/hop_attempts.h"

namespace brevora::cli {
namespace {

using namespace std::chrono_literals;

// Builds an answer that carries an HTTP status and the Retry-After header text. retry_wait reads
// that text as seconds or as a date.
HopAnswer answered(int status, std::string retry_after = {}) {
    HopAnswer answer;
    answer.status = status;
    answer.retry_after = std::move(retry_after);
    return answer;
}

// Builds an answer for a transfer that failed before any status came back. Only the failure kind
// then decides whether there is a backoff.
HopAnswer failed(TransferFailure failure) {
    HopAnswer answer;
    answer.failure = failure;
    return answer;
}

// One case for retry_wait or refused_wait: the answer received, the retries already made, the
// retry budget, the time the input has left, and the expected result. Nullopt means no retry for
// retry_wait, or nothing refused for refused_wait.
struct RetryRow {
    const char* what;
    HopAnswer answer;
    // Counts only retries already taken, so 0 means the first attempt has just failed. Once it
    // reaches retries, no wait is given.
    int retries_made;
    int retries;
    std::chrono::milliseconds left;
    std::optional<std::chrono::milliseconds> wait;
};

// The rows fix the rules. A 429 or 503 is retried after its Retry-After seconds only if that is at
// most 60 s and shorter than the time left, so 30 s with 30 s left is refused. Other statuses are
// never retried. Resets and connect timeouts back off 500 ms, doubled per retry made and capped at
// 60 s. Timeout, refused and no-response failures are not retried.
TEST(RetryWaitTest, OnlyWhatIsWorthAskingAgainWithinTheTimeLeft) {
    // A fixed instant is passed as now, so a Retry-After given as a date is measured from a known
    // point. The seconds rows here do not depend on it.
    const std::time_t now = 1700000000;
    const RetryRow rows[] = {
        {.what = "429 seconds",
         .answer = answered(429, "3"),
         .retries_made = 0,
         .retries = 2,
         .left = 60s,
         .wait = 3s},
        {.what = "503 seconds",
         .answer = answered(503, "1"),
         .retries_made = 1,
         .retries = 2,
         .left = 60s,
         .wait = 1s},
        {.what = "429 at the longest wait",
         .answer = answered(429, "60"),
         .retries_made = 0,
         .retries = 2,
         .left = 600s,
         .wait = 60s},
        {.what = "429 past the longest wait",
         .answer = answered(429, "61"),
         .retries_made = 0,
         .retries = 2,
         .left = 600s,
         .wait = std::nullopt},
        {.what = "429 beyond the time left",
         .answer = answered(429, "30"),
         .retries_made = 0,
         .retries = 2,
         .left = 30s,
         .wait = std::nullopt},
        {.what = "past the longest and the time left",
         .answer = answered(429, "3600"),
         .retries_made = 0,
         .retries = 2,
         .left = 59s,
         .wait = std::nullopt},
        {.what = "429 without Retry-After",
         .answer = answered(429),
         .retries_made = 0,
         .retries = 2,
         .left = 60s,
         .wait = std::nullopt},
        {.what = "429 unreadable Retry-After",
         .answer = answered(429, "later"),
         .retries_made = 0,
         .retries = 2,
         .left = 60s,
         .wait = std::nullopt},
        {.what = "500 with Retry-After",
         .answer = answered(500, "1"),
         .retries_made = 0,
         .retries = 2,
         .left = 60s,
         .wait = std::nullopt},
        {.what = "404",
         .answer = answered(404),
         .retries_made = 0,
         .retries = 2,
         .left = 60s,
         .wait = std::nullopt},
        {.what = "302 with Retry-After",
         .answer = answered(302, "1"),
         .retries_made = 0,
         .retries = 2,
         .left = 60s,
         .wait = std::nullopt},
        {.what = "reset first",
         .answer = failed(TransferFailure::reset),
         .retries_made = 0,
         .retries = 2,
         .left = 60s,
         .wait = 500ms},
        {.what = "reset second",
         .answer = failed(TransferFailure::reset),
         .retries_made = 1,
         .retries = 2,
         .left = 60s,
         .wait = 1s},
        {.what = "reset third",
         .answer = failed(TransferFailure::reset),
         .retries_made = 2,
         .retries = 5,
         .left = 60s,
         .wait = 2s},
        {.what = "reset past the retries",
         .answer = failed(TransferFailure::reset),
         .retries_made = 2,
         .retries = 2,
         .left = 60s,
         .wait = std::nullopt},
        {.what = "connect timeout",
         .answer = failed(TransferFailure::connect_timeout),
         .retries_made = 0,
         .retries = 2,
         .left = 60s,
         .wait = 500ms},
        {.what = "backoff capped",
         .answer = failed(TransferFailure::reset),
         .retries_made = 90,
         .retries = 100,
         .left = 600s,
         .wait = 60s},
        {.what = "retries off",
         .answer = answered(429, "1"),
         .retries_made = 0,
         .retries = 0,
         .left = 60s,
         .wait = std::nullopt},
        {.what = "reset, retries off",
         .answer = failed(TransferFailure::reset),
         .retries_made = 0,
         .retries = 0,
         .left = 60s,
         .wait = std::nullopt},
        {.what = "timeout",
         .answer = failed(TransferFailure::timeout),
         .retries_made = 0,
         .retries = 2,
         .left = 60s,
         .wait = std::nullopt},
        {.what = "refused",
         .answer = failed(TransferFailure::connect),
         .retries_made = 0,
         .retries = 2,
         .left = 60s,
         .wait = std::nullopt},
        {.what = "no response",
         .answer = failed(TransferFailure::no_response),
         .retries_made = 0,
         .retries = 2,
         .left = 60s,
         .wait = std::nullopt},
    };
    // SCOPED_TRACE puts the row's name into any failure message, since every row shares one
    // EXPECT.
    for (const RetryRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Worked rows: "reset third" has 2 retries made, giving 500 ms × 2² = 2 s. "backoff
        // capped" has 90 retries made, where the doubling would be far past 60 s, yet 60 s is
        // expected.
        EXPECT_EQ(retry_wait(row.answer, row.retries_made, {.retries = row.retries}, row.left, now),
                  row.wait);
    }
}

// The wait a server asked for is named when it alone stops the retry: longer than may be
// waited, or than the input has left, with retries to make.
TEST(RetryWaitTest, AWaitTooLongIsRefusedWithTheServersSeconds) {
    // The same instant as above. The date row's Retry-After lies 7200 s after it, which is the
    // duration refused_wait must report.
    const std::time_t now = 1700000000;
    const RetryRow rows[] = {
        {.what = "past the longest wait",
         .answer = answered(429, "120"),
         .retries_made = 0,
         .retries = 2,
         .left = 600s,
         .wait = 120s},
        {.what = "as a date",
         .answer = answered(503, "Wed, 15 Nov 2023 00:13:20 GMT"),
         .retries_made = 0,
         .retries = 2,
         .left = 600s,
         .wait = 7200s},
        {.what = "beyond the time left",
         .answer = answered(503, "30"),
         .retries_made = 1,
         .retries = 2,
         .left = 30s,
         .wait = 30s},
        {.what = "within both",
         .answer = answered(429, "60"),
         .retries_made = 0,
         .retries = 2,
         .left = 600s,
         .wait = std::nullopt},
        {.what = "no retries left",
         .answer = answered(429, "120"),
         .retries_made = 2,
         .retries = 2,
         .left = 600s,
         .wait = std::nullopt},
        {.what = "no Retry-After",
         .answer = answered(429),
         .retries_made = 0,
         .retries = 2,
         .left = 600s,
         .wait = std::nullopt},
        {.what = "not asked to wait",
         .answer = answered(500, "120"),
         .retries_made = 0,
         .retries = 2,
         .left = 600s,
         .wait = std::nullopt},
    };
    for (const RetryRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Yields the server's asked duration, not a wait to take. It yields nothing when the retry
        // would go ahead, or when something else stops it, such as spent retries or a status that
        // asks for no wait.
        const auto refused =
            refused_wait(row.answer, row.retries_made, {.retries = row.retries}, row.left, now);
        ASSERT_EQ(refused.has_value(), row.wait.has_value());
        if (refused) {
            // The result is converted to milliseconds to compare with the row, so it may come in a
            // coarser unit. The patient case below compares wait_refused with
            // std::chrono::seconds.
            EXPECT_EQ(std::chrono::milliseconds(*refused), *row.wait);
        }
    }
}

// A hop asked of a list of answers in turn, the methods and waits recorded.
struct Scripted {
    // Answers are handed out in order, one per request. The script must hold one for every attempt
    // ask_hop makes.
    std::deque<HopAnswer> answers{};
    // The method of each request in order, "HEAD" when ask_hop asked with head set.
    std::vector<std::string> methods{};
    // Each wait ask_hop asked for between attempts, recorded instead of slept so the tests do not
    // pause.
    std::vector<std::chrono::milliseconds> waits{};

    HopAnswer run(const AttemptRules& rules) {
        // The time left is 60 s on every call. Under the strict rule above, a Retry-After of 60 s
        // or more would be refused here.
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

// A HEAD answered 405 or 501 is asked again at once as a GET, with no wait. The GET's answer is
// returned, and both attempts are counted. Any other status, or a 405 to a GET, ends the hop.
TEST(AskHopTest, HeadFallsBackToGetOn405And501Only) {
    for (const int status : {405, 501}) {
        // The HEAD receives the scripted status, and the GET that follows receives the 301.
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
    Scripted recovering{
        .answers = {failed(TransferFailure::reset), answered(429, "2"), answered(302)}};
    // The reset is met with no retries made, so the backoff is 500 ms. The 429 comes after one
    // retry, and its Retry-After of 2 s replaces the 1 s backoff. The 302 is final, which makes
    // three attempts.
    const HopAnswer answer = recovering.run({.retries = 2});
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.attempts, 3);
    EXPECT_EQ(recovering.waits, (std::vector<std::chrono::milliseconds>{500ms, 2s}));

    // With retries at 2, the third 503 finds the budget spent, so it is returned as the answer
    // rather than waited on.
    Scripted stubborn{.answers = {answered(503, "1"), answered(503, "1"), answered(503, "1")}};
    const HopAnswer last = stubborn.run({.retries = 2});
    EXPECT_EQ(last.status, 503);
    EXPECT_EQ(last.attempts, 3);

    // Setting retries to 0 makes a reset the final answer after one attempt.
    Scripted off{.answers = {failed(TransferFailure::reset)}};
    EXPECT_EQ(off.run({.retries = 0}).attempts, 1);

    // Asked to wait past the longest wait: never asked again before the server's time.
    Scripted patient{.answers = {answered(429, "3600")}};
    // 3600 s is past the 60 s longest wait. ask_hop neither waits nor asks again, and it keeps the
    // server's duration in wait_refused for the caller.
    const HopAnswer refused = patient.run({.retries = 2});
    EXPECT_EQ(refused.attempts, 1);
    EXPECT_TRUE(patient.waits.empty());
    EXPECT_EQ(refused.wait_refused, std::chrono::seconds(3600));
}

}  // namespace
}  // namespace brevora::cli
