#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "cli/chain/address_reading.h"
#include "cli/chain/hop.h"
#include "cli/chain/record.h"
#include "platform/http/transfer_failure.h"

namespace brevora::cli {

// Where an answer sends its client on, as the answer gives it, and how it says so.
struct HopTarget {
    std::string address;  // as given, not yet resolved against the page
    std::string kind;     // "redirect", "refresh", "meta" or "script" (see Hop::kind)
    bool operator==(const HopTarget&) const = default;
};

// How a page's own ways of sending its visitor on are read.
struct HopReading {
    // The address that gave the answer: script targets are made absolute against it (and
    // compared so). Empty: they are compared as written, and one naming a scheme other
    // than http or https is refused as it stands.
    std::string_view page;
    bool script = true;  // read script relocations
};

// The Location of a 3xx but a 305, the Refresh header of a 2xx, the meta refresh in a 2xx HTML
// page, or else its one script relocation (script_relocation_targets): exactly one distinct target,
// an http or https address once made absolute; two different targets, or one that cannot be
// requested (javascript:, data:), make no hop. Empty when the answer is no hop.
std::optional<HopTarget> hop_target(const HopAnswer& answer, const HopReading& reading = {});

// The canonical address a 2xx HTML answer from `page` names (canonical_link), made
// absolute against `page`; empty when it names none, or one holding a control character
// or not an http or https address.
std::string canonical_address(const HopAnswer& answer, const std::string& page);

// What reading one link gave: the fields of a Record other than the input.
struct LinkOutcome {
    std::string result;
    int status = 0;
    std::vector<Hop> hops;
    std::optional<std::string> error;
    std::string last;               // the address of the last hop requested
    std::string canonical;          // the canonical address the final page names
    std::optional<ChainStop> stop;  // where stop_before ended the chain
};

// The record of an input from what reading it gave.
Record record_of(std::string input, LinkOutcome outcome);

// A request cut short by the input's own time ends a little before the deadline as its
// clock reads it: a timeout that close to it was the deadline's.
inline constexpr std::chrono::milliseconds kDeadlineSlack{100};

// The time one input may take, every request included, from its construction on, read
// from `now` (the steady clock; a test's own clock moves only when the test moves it).
class InputDeadline {
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();
    explicit InputDeadline(std::chrono::milliseconds bound, Now now = &Clock::now)
        : bound_(bound), now_(now), end_(now() + bound) {}

    // What is left, never below zero; what the next request may take at most.
    std::chrono::milliseconds remaining() const;
    bool passed() const { return remaining().count() == 0; }
    // Whether a request that ended so now was cut by this deadline, not by its own bounds:
    // it timed out within kDeadlineSlack of the deadline.
    bool cut(TransferFailure failure) const {
        return timed_out(failure) && remaining() < kDeadlineSlack;
    }
    // "timed out after 60 s", "timed out after 0.5 s"
    std::string reason() const;

private:
    std::chrono::milliseconds bound_;
    Now now_;
    Clock::time_point end_;
};

// What ends a chain besides its answers.
struct ChainRules {
    int max_hops = 20;
    bool fail_status = false;  // a final status of 400 or more is a failure
    // The input's time. The fetcher keeps it, answering a hop it could not ask in time
    // with out_of_time; here it tells the timeouts it caused and names its bound. None:
    // only each request's own timeouts.
    const InputDeadline* deadline = nullptr;
    bool script = true;      // a page's script relocation is a hop
    bool canonical = false;  // the canonical address of the final page is the result
    // The --timeout of each request's phases, named by a reason when one timed out; 0: none
    // named.
    std::chrono::milliseconds timeout{0};
    // Asked before each request of follow_chain: a reason ends the chain there, that address
    // being the result, never requested (--shorteners-only). None: every hop is asked.
    std::function<std::optional<std::string>(const std::string& address)> stop_before = nullptr;
    // What each address becomes before it is requested (--clean-hops); none: itself.
    std::function<std::string(const std::string&)> before_request = {};
};

// Follows the chain from an absolute address, one request per hop, until an answer that
// is no hop: that answer's address is the result. Fails on a request that fails, a loop
// (an address seen before with the same cookies, see HopAnswer::cookies), more than
// max_hops hops, a hop to a scheme other than http and https, a target holding a control
// character, a 3xx naming two different Locations, a Retry-After longer than may be waited
// ("asked to wait 120 s"), a final 429 ("rate limited (HTTP 429) at hop 2"), the deadline
// passing, or, with fail_status, a final status of 400 or more.
// Relative targets are read against the address that named them. A failed chain keeps
// what it learnt: the hops so far and the last address reached. A failure after the first
// request names its hop ("at hop 3 (http://...): could not connect", "at hop 3 (...):
// redirect loop" for the hop whose answer pointed back); a hop the input's time ran out
// before (an out_of_time answer) is named but not listed. Untrusted text in a reason is escaped and
// cut. The final page's canonical address goes into the outcome, and with rules.canonical it is the
// result (the page itself when it names none). The start may be given read already (an input's
// reading, see InputItem::read).
LinkOutcome follow_chain(AddressReading start, const ChainRules& rules, const HopFetcher& fetch);
inline LinkOutcome follow_chain(const std::string& start, const ChainRules& rules,
                                const HopFetcher& fetch) {
    return follow_chain(read_requestable(start), rules, fetch);
}
inline LinkOutcome follow_chain(const std::string& start, int max_hops, const HopFetcher& fetch) {
    return follow_chain(start, ChainRules{.max_hops = max_hops}, fetch);
}

// The window's resolve: one request; the result is its Location, made absolute against
// the link unless `raw`. Fails when the answer has no Location, two different ones, one
// holding a control character (raw or not: such a value is no address), or is a 305, a
// 429 or a Retry-After longer than may be waited, as follow_chain; rules.max_hops is not
// used.
LinkOutcome first_hop(AddressReading link, bool raw, const HopFetcher& fetch,
                      const ChainRules& rules = {});
inline LinkOutcome first_hop(const std::string& link, bool raw, const HopFetcher& fetch,
                             const ChainRules& rules = {}) {
    return first_hop(read_requestable(link), raw, fetch, rules);
}

}  // namespace brevora::cli
