/*
 * Exercises WaitableTimer and wait_for_timer_or_events, whose due times are counts of
 * 100-nanosecond units. Negative due times are waits counted from now; others are absolute times,
 * which now_in_units builds from the realtime clock. Tests set a timer, loop on
 * wait_for_timer_or_events until it reports the timer rather than handled events, and check
 * signalled before and after. A timer that could not get its descriptor fails each call shown.
 */
#include "platform/ui/waitable_timer.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>

#include "tests/platform/ui/without_descriptors.h"

namespace brevora {
namespace {

// Offset in the same 100 ns units, added to realtime-clock readings so they count from the timer's
// origin rather than the Unix epoch.
constexpr std::int64_t kUnixEpochInUnits = 116'444'736'000'000'000;

// Waits until the timer fires; the number of wake-ups is returned so a test can see that
// the wait was not ended by the timer alone.
int wait_until_fired(WaitableTimer& timer) {
    int wakes = 0;
    WaitResult result = WaitResult::events;
    // Each events result means queued events were handled before the timer fired. A failed result
    // also ends the loop, and the expectation below catches it.
    while ((result = wait_for_timer_or_events(timer)) == WaitResult::events) {
        ++wakes;
    }
    EXPECT_EQ(result, WaitResult::timer);
    return wakes;
}

std::int64_t now_in_units() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds times 10 000 000 plus nanoseconds divided by 100: for example, 1 s and 250 ns give
    // 10 000 002 units before the offset is added.
    return static_cast<std::int64_t>(now.tv_sec) * 10'000'000 + now.tv_nsec / 100 +
           kUnixEpochInUnits;
}

TEST(WaitableTimer, RelativeDueTimeFiresNoSooner) {
    WaitableTimer timer;
    ASSERT_TRUE(timer.valid());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(timer.set(-500'000));  // 50 ms
    EXPECT_FALSE(timer.signalled());
    wait_until_fired(timer);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_TRUE(timer.signalled());
}

TEST(WaitableTimer, PastAndZeroDueTimesFireAtOnce) {
    // 0, 1 and 10 000 are absolute times long past, -1 is a relative wait of one unit, and the
    // last case lies just behind the current time.
    const std::int64_t cases[] = {0, 1, -1, 10'000, kUnixEpochInUnits, now_in_units() - 1};
    for (const std::int64_t due : cases) {
        SCOPED_TRACE(due);
        WaitableTimer timer;
        ASSERT_TRUE(timer.set(due));
        wait_until_fired(timer);
    }
}

TEST(WaitableTimer, AbsoluteDueTimeFiresAtThatTime) {
    WaitableTimer timer;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(timer.set(now_in_units() + 500'000));
    wait_until_fired(timer);
    // The realtime and steady clocks may differ by a tick; allow one millisecond.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(49));
}

TEST(WaitableTimer, FarDueTimesAreAcceptedAndDoNotFire) {
    const std::int64_t cases[] = {INT64_MIN, -3'240'000'000'000'000'000, INT64_MAX};
    for (const std::int64_t due : cases) {
        SCOPED_TRACE(due);
        WaitableTimer timer;
        ASSERT_TRUE(timer.set(due));
        EXPECT_FALSE(timer.signalled());
    }
}

TEST(WaitableTimer, SettingAgainDiscardsAnEarlierExpiry) {
    WaitableTimer timer;
    ASSERT_TRUE(timer.set(0));
    wait_until_fired(timer);
    // INT64_MIN is a relative wait too far off to fire during the test, so signalled turning false
    // shows that the expiry from set(0) was dropped.
    ASSERT_TRUE(timer.set(INT64_MIN));
    EXPECT_FALSE(timer.signalled());
}

TEST(WaitableTimer, EventsWakeTheWaitAndAreHandled) {
    WaitableTimer timer;
    ASSERT_TRUE(timer.set(INT64_MIN));
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    EXPECT_EQ(wait_for_timer_or_events(timer), WaitResult::events);
    EXPECT_TRUE(handled);
}

TEST(WaitableTimer, WithoutADescriptorNothingIsWaitedFor) {
    std::unique_ptr<WaitableTimer> timer;
    // The descriptor limit is zero only while the constructor runs. The object is still made, but
    // it holds no timer.
    test::without_new_descriptors([&] { timer = std::make_unique<WaitableTimer>(); });
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->valid());
    EXPECT_FALSE(timer->set(-1));
    EXPECT_FALSE(timer->signalled());
    EXPECT_EQ(wait_for_timer_or_events(*timer), WaitResult::failed);
}

}  // namespace
}  // namespace brevora
