#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/transfer_failure.h"

namespace brevora::cli {

// Why an exchange failed, in the words the program's messages use ("could not connect").
std::string_view failure_text(TransferFailure failure);

// The failure's stable name, as a store keeps it ("connect_failed"): words may be
// reworded, a name never changes. And back; nothing for a name no failure has.
std::string_view failure_name(TransferFailure failure);
std::optional<TransferFailure> failure_named(std::string_view name);

// The same words with the bound that ended a request that timed out, from the --timeout
// each phase gets: "timed out (no data for 15 s)" for a silence, "timed out (60 s for the
// whole request)", "connect timed out (30 s)". Without a timeout (0), failure_text.
std::string failure_reason(TransferFailure failure, std::chrono::milliseconds timeout);

// A duration in seconds as messages give it: "15 s", "0.5 s", "1.25 s" (to the millisecond,
// no trailing zeros).
std::string seconds_words(std::chrono::milliseconds duration);

}  // namespace brevora::cli
