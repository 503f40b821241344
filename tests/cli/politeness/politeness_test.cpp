// The schedule of requests per host and the gate that waits on it (on a clock the test
// moves), Retry-After, and the host a request is counted under.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>

#include "cli/politeness/host_gate.h"
#include "cli/politeness/host_schedule.h"
#include "cli/politeness/retry_after.h"
#include "platform/http/transfer_loop.h"
#include "tests/support/moved_clock.h"

namespace brevora::cli {
namespace {

using namespace std::chrono_literals;
using Clock = HostSchedule::Clock;
using Ticket = HostSchedule::Ticket;
using test::MovedClock;

const Clock::time_point kStart = Clock::time_point{} + 1000h;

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
    schedule.finish("a", kStart);
    EXPECT_EQ(schedule.start(kStart).started, std::vector<Ticket>{a[2]});
    schedule.finish("b", kStart);
    EXPECT_TRUE(schedule.start(kStart).started.empty());
}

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

TEST(HostScheduleTest, RateSpacesTheStartsToOneHost) {
    HostSchedule schedule({.in_flight = 100, .per_host = 100, .rate = 4});
    const Ticket first = schedule.enqueue("a");
    const Ticket second = schedule.enqueue("a");
    const Ticket other = schedule.enqueue("b");
    const auto moves = schedule.start(kStart);
    EXPECT_EQ(moves.started, (std::vector<Ticket>{first, other}));
    EXPECT_EQ(moves.fronts, std::vector<Ticket>{second});
    EXPECT_EQ(schedule.ready_at(second, kStart), kStart + 250ms);
    EXPECT_TRUE(schedule.start(kStart + 249ms).started.empty());
    EXPECT_EQ(schedule.start(kStart + 250ms).started, std::vector<Ticket>{second});
    // A host left alone keeps one token, no more: no burst after a pause.
    const Ticket later1 = schedule.enqueue("a");
    const Ticket later2 = schedule.enqueue("a");
    EXPECT_EQ(schedule.start(kStart + 10s).started, std::vector<Ticket>{later1});
    EXPECT_EQ(schedule.ready_at(later2, kStart + 10s), kStart + 10s + 250ms);
}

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

struct RetryAfterRow {
    const char* value;
    std::optional<long long> seconds;
};

// The gate off a loop, on a clock its waits move: each wait ends at the time it was given,
// as a sleeper's would, and the test reads when each request was let through.
class HostGateTest : public ::testing::Test {
protected:
    static void waited(curl::TaskSignal&, Clock::time_point until) {
        MovedClock::time = std::max(MovedClock::time, until);
    }
    static HostGate gate(const HostLimits& limits) {
        MovedClock::time = kStart;
        return HostGate(limits, {.now = &MovedClock::now, .wait = &waited});
    }
    // When a request to `host` was let through (and at once ended), or nothing when
    // `patience` ran out first.
    static std::optional<Clock::duration> entered(HostGate& gate, const std::string& host,
                                                  Clock::duration patience = 1h) {
        if (!gate.enter(host, MovedClock::now() + patience)) {
            return std::nullopt;
        }
        gate.leave(host);
        return MovedClock::now() - kStart;
    }
};

TEST_F(HostGateTest, RateSpacesTheRequestsToOneHostOnly) {
    HostGate spaced = gate({.in_flight = 4, .per_host = 4, .rate = 2});
    EXPECT_EQ(entered(spaced, "a"), 0ms);
    EXPECT_EQ(entered(spaced, "a"), 500ms);
    EXPECT_EQ(entered(spaced, "b"), 500ms);
    EXPECT_EQ(entered(spaced, "a"), 1000ms);
}

TEST_F(HostGateTest, AHoldKeepsItsHostWaitingAndOthersGoOn) {
    HostGate held = gate({.in_flight = 4, .per_host = 4});
    held.hold("a", kStart + 5s);
    EXPECT_EQ(entered(held, "b"), 0ms);
    EXPECT_EQ(entered(held, "a"), 5000ms);
}

// A request whose time ends in the gate is not let through, and leaves no place behind:
// the next request to its host goes at its host's time.
TEST_F(HostGateTest, ARequestOutOfTimeLeavesTheGateAtItsTime) {
    HostGate held = gate({.in_flight = 4, .per_host = 4});
    held.hold("a", kStart + 5s);
    EXPECT_EQ(entered(held, "a", 2s), std::nullopt);
    EXPECT_EQ(MovedClock::now() - kStart, 2s);
    EXPECT_EQ(entered(held, "a"), 5000ms);
}

TEST(RetryAfterTest, SecondsOrADate) {
    // Sun, 06 Nov 1994 08:49:37 GMT
    constexpr std::time_t kNow = 784111777;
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
        ASSERT_EQ(wait.has_value(), row.seconds.has_value());
        if (wait) {
            EXPECT_EQ(wait->count(), *row.seconds);
        }
    }
}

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
