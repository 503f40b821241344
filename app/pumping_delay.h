#pragma once

#include <cstdint>
#include <optional>

namespace brevora {

// The due time of a delay of `amount` steps, in the waitable timer's 100-ns units (negative:
// relative to now). `unit` picks the step: 0 a millisecond, 1 a second, 2 a minute, 3 an
// hour, any other value that many milliseconds. An omitted amount with unit 0 means
// 18000000 steps of 18000000 ms, practically unbounded; with another unit it means 0.
// Computed in double precision and truncated toward zero; a product beyond the 64-bit
// range is held at its end.
std::int64_t pumping_delay_due_time(std::optional<int> amount, std::int64_t unit);

// Waits the given time while handling window events as they arrive (a click may run its
// handler nested in here) and without using the processor otherwise. Returns true. Ends at
// once when no timer can be had.
bool pumping_delay(std::optional<int> amount = std::nullopt, std::int64_t unit = 0);

}  // namespace brevora
