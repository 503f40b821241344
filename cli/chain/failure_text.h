#pragma once

#include <chrono>
#include <string>

#include "platform/http/transfer_failure.h"

namespace brevora::cli {

// A failure's words (transfer_failure_words) with the bound that ended a request that timed
// out, from the --timeout each phase gets: "timed out (no data for 15 s)" for a silence,
// "timed out (60 s for the whole request)", "connect timed out (30 s)". Without a timeout
// (0), the words alone.
std::string failure_reason(TransferFailure failure, std::chrono::milliseconds timeout);

// A duration in seconds as messages give it: "15 s", "0.5 s", "1.25 s" (to the millisecond,
// no trailing zeros).
std::string seconds_words(std::chrono::milliseconds duration);

}  // namespace brevora::cli
