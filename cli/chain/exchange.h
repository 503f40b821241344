#pragma once

#include <cstdint>
#include <string>

#include "platform/http/transfer_failure.h"

namespace brevora::cli {

// One request made and what came of it, as a store keeps it.
struct Exchange {
    std::string method{};
    std::string url{};
    std::string request_headers{};   // the lines sent, "Name: value\r\n" each, cookies not shown
    int status = 0;                  // 0 when no response came
    std::string response_headers{};  // the head as received, status line first
    std::string body{};              // what the readers looked at: at most kHopBodyBytes
    TransferFailure failure = TransferFailure::none;
    std::string cookies{};        // the input's cookies after it (see HopAnswer::cookies)
    std::int64_t started_ms = 0;  // milliseconds since 1970-01-01 UTC
    std::int64_t duration_ms = 0;
};

}  // namespace brevora::cli
