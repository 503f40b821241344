#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

namespace brevora::cli {

// The wait a Retry-After value asks for: its delay in seconds, or the time until the HTTP
// date it names (zero for a date already past), measured from `now`. Nothing when the
// value is neither. A delay too long to count stays at the longest the type holds.
std::optional<std::chrono::seconds> retry_after_wait(std::string_view value, std::time_t now);

}  // namespace brevora::cli
