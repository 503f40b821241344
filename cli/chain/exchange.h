#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http/transfer_failure.h"

namespace brevora::cli {

// What a store keeps as the failure of an exchange the input's own time (--max-time) cut
// short, in place of the timeout's name: replayed, it ends the input as the deadline did.
inline constexpr std::string_view kCutByMaxTime = "cut_by_max_time";
// And of a request the input's time ran out before it could go out (see Exchange::sent).
inline constexpr std::string_view kStoppedByMaxTime = "stopped_by_max_time";

// One request made and what came of it, as a store keeps it.
struct Exchange {
    std::string method{};
    std::string url{};
    std::string request_headers{};   // the lines sent, "Name: value\r\n" each, cookies not shown
    int status = 0;                  // 0 when no response came
    std::string response_headers{};  // the head as received, status line first
    std::string body{};              // what the readers looked at: at most kHopBodyBytes
    TransferFailure failure = TransferFailure::none;
    bool cut_by_deadline = false;  // timed out as the input's --max-time ran out
    // false: the input's time ran out before the request could go out (waiting for its
    // host, or between two hops), so nothing was sent; kept all the same, so that a replay
    // ends the input where this run did.
    bool sent = true;
    std::string cookies{};        // the input's cookies after it (see HopAnswer::cookies)
    std::int64_t started_ms = 0;  // milliseconds since 1970-01-01 UTC
    std::int64_t duration_ms = 0;
};

}  // namespace brevora::cli
