/*
 * Turns an amount and a step unit into a relative due time for a waitable timer. It then waits on
 * that timer, handling window events each time they wake the wait, until the wait ends for another
 * reason.
 */
#include "app/pumping_delay.h"

#include "platform/ui/waitable_timer.h"
#include "platform/ui/window_toolkit.h"

namespace brevora {
namespace {

constexpr std::int64_t kUnboundedSteps = 18'000'000;
constexpr double kUnitsPerMillisecond = 10'000.0;
constexpr double kTwoTo63 = 9'223'372'036'854'775'808.0;

std::int64_t milliseconds_per_step(std::int64_t unit) {
    switch (unit) {
        case 0:
            return 1;
        case 1:
            return 1'000;
        case 2:
            return 60'000;
        case 3:
            return 3'600'000;
        default:
            return unit;
    }
}

}  // namespace

std::int64_t pumping_delay_due_time(std::optional<int> amount, std::int64_t unit) {
    // Example: amount 1500 with unit 0 gives 1500 × 1 × -10000 = -15,000,000 units.
    std::int64_t steps = amount.value_or(0);
    std::int64_t step = milliseconds_per_step(unit);
    if (!amount && unit == 0) {
        steps = kUnboundedSteps;
        step = kUnboundedSteps;
    }
    const double due =
        static_cast<double>(steps) * static_cast<double>(step) * -kUnitsPerMillisecond;
    // Clamped before the cast, because converting an out-of-range double to int64 is undefined.
    // For instance, 2147483647 hours gives about -7.7e19 and is held at INT64_MIN.
    if (due >= kTwoTo63) {
        return INT64_MAX;
    }
    if (due <= -kTwoTo63) {
        return INT64_MIN;
    }
    return static_cast<std::int64_t>(due);
}

bool pumping_delay(std::optional<int> amount, std::int64_t unit) {
    WaitableTimer timer;
    if (!timer.set(pumping_delay_due_time(amount, unit))) {
        return true;  // without a timer there is nothing to wait for; never spin
    }
    // Any wake-up other than pending events ends the wait.
    while (wait_for_timer_or_events(timer) == WaitResult::events) {
        process_pending_events();
    }
    return true;
}

}  // namespace brevora
