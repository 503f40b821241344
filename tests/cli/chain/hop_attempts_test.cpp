// When a hop is asked again: the answers worth a retry, the waits, HEAD falling back to GET.

#include <gtest/gtest.h>

#include <deque>

#include "cli/chain/hop_attempts.h"

namespace brevora::cli {
namespace {

using namespace std::chrono_literals;

HopAnswer answered(int status, std::string retry_after = {}) {
    HopAnswer answer;
    answer.status = status;
    answer.retry_after = std::move(retry_after);
    return answer;
}

HopAnswer failed(TransferFailure failure) {
    HopAnswer answer;
    answer.failure = failure;
    return answer;
}

struct RetryRow {
    const char* what;
    HopAnswer answer;
    int retries_made;
    int retries;
    std::chrono::milliseconds left;
    std::optional<std::chrono::milliseconds> wait;
};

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
            EXPECT_EQ(std::chrono::milliseconds(*refused), *row.wait);
        }
    }
}

// A hop asked of a list of answers in turn, the methods and waits recorded.
struct Scripted {
    std::deque<HopAnswer> answers{};
    std::vector<std::string> methods{};
    std::vector<std::chrono::milliseconds> waits{};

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
    Scripted recovering{
        .answers = {failed(TransferFailure::reset), answered(429, "2"), answered(302)}};
    const HopAnswer answer = recovering.run({.retries = 2});
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.attempts, 3);
    EXPECT_EQ(recovering.waits, (std::vector<std::chrono::milliseconds>{500ms, 2s}));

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

}  // namespace
}  // namespace brevora::cli
