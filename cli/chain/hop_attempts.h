#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "cli/chain/hop.h"

namespace brevora::cli {

class HostGate;
class InputDeadline;
struct NetworkSettings;

// How often and how a hop is asked.
struct AttemptRules {
    bool head = false;  // ask with HEAD first; a 405 or 501 is asked again with GET
    int retries = 2;    // further requests after a retryable answer; 0: none
};

// The longest a Retry-After is waited for; asked to wait longer, the hop is not asked again
// (before the server's time, it would only be refused again).
inline constexpr std::chrono::seconds kLongestRetryAfter{60};
// The wait before the first retry after a reset or a connect that timed out; it doubles
// for each further one (then 1 s, 2 s ...), up to kLongestRetryAfter.
inline constexpr std::chrono::milliseconds kFirstBackoff{500};

// Whether the hop is asked again after `answer`, and after how long: a 429 or 503 with a
// Retry-After (seconds or a date, read at `now`) after that wait, when it is at most
// kLongestRetryAfter; a reset connection or a connect that timed out after the backoff;
// nothing else. Never when `retries_made` has reached the rules' retries, nor when the wait
// would not end before `left` (what remains of the input's time).
std::optional<std::chrono::milliseconds> retry_wait(const HopAnswer& answer, int retries_made,
                                                    const AttemptRules& rules,
                                                    std::chrono::milliseconds left,
                                                    std::time_t now);

// The wait a 429 or 503 asked for when it is what alone stops the retry: longer than
// kLongestRetryAfter or than `left`, with retries left to make. Nothing otherwise.
std::optional<std::chrono::seconds> refused_wait(const HopAnswer& answer, int retries_made,
                                                 const AttemptRules& rules,
                                                 std::chrono::milliseconds left, std::time_t now);

// What asking a hop needs beside its rules.
struct HopRequests {
    std::function<HopAnswer(bool head)> request;      // one request
    std::function<std::chrono::milliseconds()> left;  // what remains of the input's time
    std::function<void(std::chrono::milliseconds)> wait;
    // Set when the answers are a kept record's: whether it asked this hop again after
    // `answer`, which then decides alone, whatever the retries and the time left, and
    // nothing is waited for.
    std::function<bool(const HopAnswer& answer)> kept_again = {};
};

// Asks a hop as the rules say until an answer is final; that answer, with every request
// made for it counted in `attempts`, and its wait_refused set (see refused_wait).
HopAnswer ask_hop(const AttemptRules& rules, const HopRequests& requests);

// One hop of a resolve run: ask_hop over fetch_hop, each request let through by the gate
// (within the input's deadline; a request the deadline stops in the gate fails as timed
// out), each wait yielding to the other inputs. A 429 with a Retry-After holds the whole
// host in the gate for that wait, however long: no request goes before the server's time.
HopAnswer fetch_hop_politely(const std::string& url, const NetworkSettings& settings,
                             const AttemptRules& rules, HostGate& gate,
                             const InputDeadline& deadline);

}  // namespace brevora::cli
