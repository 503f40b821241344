/*
 * Checks pumping_delay_due_time against a table of amounts and units whose due times are in 100-ns
 * units, negative meaning measured from now. It also checks that pumping_delay sleeps rather than
 * spins, returns true at once for zero, and returns true when called with its defaults under
 * without_new_descriptors.
 */
#include "app/pumping_delay.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "tests/platform/ui/without_descriptors.h"

namespace brevora {
namespace {

TEST(PumpingDelay, DueTimeFollowsTheUnitTable) {
    struct Case {
        const char* name;
        std::optional<int> amount;
        std::int64_t unit;
        std::int64_t due;  // 100-ns units, negative: from now
    };
    // Worked cases: "two seconds" is 2 × 10,000,000 units of 100 ns, negated to -20,000,000. "copy
    // delay" is 1500 ms × 10,000 = 15,000,000, negated. Cases with a negative amount or unit
    // expect a positive due time. INT32_MAX ms is 2,147,483,647 × 10,000 = 21,474,836,470,000.
    const Case cases[] = {
        {"two seconds", 2, 1, -20'000'000},
        {"a minute", 1, 2, -600'000'000},
        {"an hour", 1, 3, -36'000'000'000},
        {"35 ms in steps of 7", 5, 7, -350'000},
        {"copy delay", 1500, 0, -15'000'000},
        {"immediate", 0, 0, 0},
        {"omitted amount, unit 0", std::nullopt, 0, -18'000'000LL * 18'000'000 * 10'000},
        {"omitted amount, unit 1", std::nullopt, 1, 0},
        {"one step of 4 ms", 1, 4, -40'000},
        {"negative amount: an absolute time long past", -5, 0, 50'000},
        {"negative unit", 5, -7, 350'000},
        {"a thousand hours", 1000, 3, -36'000'000'000'000},
        {"largest amount in ms", INT32_MAX, 0, -21'474'836'470'000},
        // Beyond 2^53 the product is what double arithmetic makes of it.
        {"double precision", 1, 900'719'925'474'099, -9'007'199'254'740'989'952},
        {"largest amount in hours: beyond the 64-bit range", INT32_MAX, 3, INT64_MIN},
        {"beyond it the other way", INT32_MIN, INT64_MAX, INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pumping_delay_due_time(c.amount, c.unit), c.due);
    }
}

TEST(PumpingDelay, WaitsWithoutUsingTheProcessor) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pumping_delay(300, 0));
    const auto waited = std::chrono::steady_clock::now() - start;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);

    // Adds user and system time. Microsecond fields can sum past a second, which chrono addition
    // carries correctly.
    const auto cpu = [](const rusage& usage) {
        return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    // A polling wait would burn most of the 300 ms; a sleeping one next to nothing.
    EXPECT_LT(cpu(after) - cpu(before), std::chrono::milliseconds(150));
}

TEST(PumpingDelay, ZeroReturnsAtOnce) {
    EXPECT_TRUE(pumping_delay(0, 0));
}

TEST(PumpingDelay, WithoutATimerEvenAnUnboundedDelayEnds) {
    bool result = false;
    // result starts false, so the test passes only if pumping_delay returned and returned true.
    test::without_new_descriptors([&] { result = pumping_delay(); });
    EXPECT_TRUE(result);
}

}  // namespace
}  // namespace brevora
