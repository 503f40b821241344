#pragma once

#include <chrono>

namespace brevora::test {

// A steady clock that moves only when a test moves it, for code that takes its clock as a
// function: no test waits for real time to pass.
struct MovedClock {
    static std::chrono::steady_clock::time_point now() { return time; }
    static inline std::chrono::steady_clock::time_point time{};
};

}  // namespace brevora::test
