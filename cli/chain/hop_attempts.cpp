/*
 * Decides how one hop is asked and asked again. ask_hop loops over a single request callback: a
 * HEAD answered 405 or 501 is asked again as a GET without counting as a retry, a kept record's
 * kept_again alone decides when it is set, and otherwise retry_wait chooses a backoff or a
 * Retry-After wait, while refused_wait reports a wait too long to take. fetch_hop_politely
 * supplies that callback, passing each live request through the host gate within the input's
 * deadline and holding the host after a 429.
 */
#include "cli/chain/hop_attempts.h"

#include <algorithm>
#include <cstdint>

#include "cli/chain/chain_follower.h"
#include "cli/chain/hop_fetch.h"
#include "cli/politeness/host_gate.h"
#include "cli/politeness/retry_after.h"
#include "platform/http/transfer_loop.h"

namespace brevora::cli {
namespace {

using std::chrono::milliseconds;

constexpr int kTooManyRequests = 429;
constexpr int kServiceUnavailable = 503;

// The wait a 429 or 503 asks for; nothing for any other answer.
std::optional<std::chrono::seconds> asked_wait(const HopAnswer& answer, std::time_t now) {
    // Only a response that came, with status 429 or 503, asks for a wait; retry_after_wait reads
    // its Retry-After against `now`.
    if (answer.failure != TransferFailure::none ||
        (answer.status != kTooManyRequests && answer.status != kServiceUnavailable)) {
        return std::nullopt;
    }
    return retry_after_wait(answer.retry_after, now);
}

// Resets and connect timeouts are the failures retried with the doubling backoff; no other failure
// is asked again.
bool backs_off(const HopAnswer& answer) {
    return answer.failure == TransferFailure::reset ||
           answer.failure == TransferFailure::connect_timeout;
}

// An answer some retry rule asks again after (see retry_wait).
bool retryable(const HopAnswer& answer) {
    // Mirrors the two branches of retry_wait without their wait and time limits; used only when a
    // kept record decides.
    if (answer.failure != TransferFailure::none) {
        return answer.failure == TransferFailure::reset ||
               answer.failure == TransferFailure::connect_timeout;
    }
    return answer.status == kTooManyRequests || answer.status == kServiceUnavailable;
}

// A complete 405 or 501 answer to a HEAD means the server takes no HEAD, so ask_hop switches to
// GET.
bool asks_for_get(const HopAnswer& answer) {
    return answer.failure == TransferFailure::none &&
           (answer.status == 405 || answer.status == 501);
}

}  // namespace

std::optional<milliseconds> retry_wait(const HopAnswer& answer, int retries_made,
                                       const AttemptRules& rules, milliseconds left,
                                       std::time_t now) {
    if (retries_made >= rules.retries) {
        return std::nullopt;
    }
    std::optional<milliseconds> wait;
    if (backs_off(answer)) {
        // Capping the shift at 16 keeps 500 ms times 2^n well inside int64, and the min then
        // clamps it: retries_made 0 gives 500 ms, 1 gives 1 s, 2 gives 2 s, 7 would give 64 s and
        // becomes 60 s.
        const int doublings = std::min(retries_made, 16);
        wait = std::min<milliseconds>(kFirstBackoff * (std::int64_t{1} << doublings),
                                      kLongestRetryAfter);
    } else if (const auto asked = asked_wait(answer, now); asked && *asked <= kLongestRetryAfter) {
        wait = *asked;
    }
    // A wait that does not end before the input's time runs out is not taken: with 800 ms left, a
    // 1 s backoff gives no retry.
    if (!wait || *wait >= left) {
        return std::nullopt;
    }
    return wait;
}

std::optional<std::chrono::seconds> refused_wait(const HopAnswer& answer, int retries_made,
                                                 const AttemptRules& rules, milliseconds left,
                                                 std::time_t now) {
    if (retries_made >= rules.retries) {
        return std::nullopt;
    }
    const auto asked = asked_wait(answer, now);
    // Retry-After 120 with retries left reports 120 s; Retry-After 30 with 40 s left reports
    // nothing, since retry_wait would wait for it.
    if (!asked || (*asked <= kLongestRetryAfter && *asked < left)) {
        return std::nullopt;
    }
    return asked;
}

HopAnswer ask_hop(const AttemptRules& rules, const HopRequests& requests) {
    bool head = rules.head;
    int attempts = 0;
    int retries = 0;
    for (;;) {
        HopAnswer answer = requests.request(head);
        // An out_of_time answer carries 0 attempts, so the sum counts only requests that went out,
        // the HEAD replaced by a GET included.
        attempts += answer.attempts;
        if (head && asks_for_get(answer)) {
            head = false;  // a server that knows no HEAD; not a retry
            continue;
        }
        // With a kept record no time is read and nothing is waited for; the record's own sequence
        // of exchanges decides.
        if (requests.kept_again) {
            if (!retryable(answer) || !requests.kept_again(answer)) {
                answer.attempts = attempts;
                return answer;
            }
            ++retries;
            continue;
        }
        // Read again after each answer, so the time left shrinks across retries and a Retry-After
        // date is read at the current time.
        const milliseconds left = requests.left();
        const std::time_t now = std::time(nullptr);
        const auto wait = retry_wait(answer, retries, rules, left, now);
        if (!wait) {
            answer.attempts = attempts;
            answer.wait_refused = refused_wait(answer, retries, rules, left, now);
            return answer;
        }
        ++retries;
        requests.wait(*wait);
    }
}

HopAnswer fetch_hop_politely(const std::string& url, const NetworkSettings& settings,
                             const AttemptRules& rules, HostGate& gate,
                             const InputDeadline& deadline) {
    const std::string host = host_key(url);
    const auto request = [&](bool head) {
        // A request that cannot enter the gate before the deadline is still recorded as an unsent
        // exchange, so a replay meets it in the same place and ends the input the same way.
        if (deadline.passed() || !gate.enter(host, gate.now() + deadline.remaining())) {
            HopAnswer late = out_of_time(head ? "HEAD" : "GET");
            if (settings.exchanges != nullptr) {
                settings.exchanges->push_back(unsent_exchange(late.method, url));
            }
            return late;
        }
        NetworkSettings hop_settings = settings;
        // Each request may take no longer than what remains of the input's time, at least 1 ms
        // after bound_ms.
        hop_settings.total_timeout_ms = bound_ms(deadline.remaining());
        // The count before the fetch tells whether fetch_hop added an exchange, so the deadline
        // mark lands only on that request's own entry.
        const std::size_t kept = settings.exchanges != nullptr ? settings.exchanges->size() : 0;
        HopAnswer answer = fetch_hop(url, hop_settings, head);
        // Judged here, where the deadline is known, and kept with the exchange, so that a
        // replay ends the input as this run did.
        if (deadline.cut(answer.failure)) {
            answer.cut_by_deadline = true;
            if (settings.exchanges != nullptr && settings.exchanges->size() > kept) {
                settings.exchanges->back().cut_by_deadline = true;
            }
        }
        // The hold first: leaving lets the next request to the host start at once.
        if (answer.status == kTooManyRequests) {
            // The host is held until the time the 429 asked for, however long, before the gate is
            // left.
            if (const auto wait = asked_wait(answer, std::time(nullptr))) {
                gate.hold(host, gate.now() + *wait);
            }
        }
        gate.leave(host);
        return answer;
    };
    return ask_hop(
        rules,
        {.request = request,
         .left = [&] { return deadline.remaining(); },
         .wait = [](milliseconds wait) { curl::wait_until(curl::WaitClock::now() + wait); }});
}

}  // namespace brevora::cli
