#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace brevora::cli {

// How hard a batch may press the hosts it asks.
struct HostLimits {
    int in_flight = 8;  // requests under way at once, all hosts together
    int per_host = 4;   // requests under way at once to one host name
    double rate = 0;    // requests a second that may start to one host; 0: no bound
};

// Who starts next, as a pure schedule over a clock the caller passes in: requests queue
// per host name, and the oldest one that may start does, while fewer than in_flight are
// under way in all, fewer than per_host to its host, the host is not held (a 429's
// Retry-After) and its token bucket has a token. The bucket holds one token and gains one
// every 1/rate s, so two starts to one host are never closer than that. A host with
// nothing queued, under way or held is forgotten.
class HostSchedule {
public:
    using Clock = std::chrono::steady_clock;
    using Ticket = std::uint64_t;

    explicit HostSchedule(const HostLimits& limits);

    // Queues a request to `host` (a lower-cased host name).
    Ticket enqueue(const std::string& host);

    struct Moves {
        std::vector<Ticket> started;  // under way from now; each ends with finish()
        // Now first in their host's queue, not started, and held by their host's time.
        std::vector<Ticket> fronts;
    };
    // Starts every queued request that may start at `now`, oldest first.
    Moves start(Clock::time_point now);
    // Leaves the queue unstarted; the ticket first in its host's queue after it, if any.
    std::optional<Ticket> cancel(Ticket ticket, Clock::time_point now);
    // A started request of this host has ended.
    void finish(const std::string& host, Clock::time_point now);
    // Nothing more starts to `host` before `until` (a later hold wins over an earlier).
    void hold(const std::string& host, Clock::time_point until);

    // When the queued ticket may start, if the time is what holds it: the end of its
    // host's hold or its next token, for the ticket first in its host's queue. Nothing when
    // only a request ending can let it start (or it is not first).
    std::optional<Clock::time_point> ready_at(Ticket ticket, Clock::time_point now) const;

    // The ticket first in the host's queue, if any.
    std::optional<Ticket> first(const std::string& host) const;

    std::size_t under_way() const { return under_way_; }
    std::size_t in_flight() const { return static_cast<std::size_t>(limits_.in_flight); }
    std::size_t hosts_known() const { return hosts_.size(); }

private:
    struct Host {
        std::deque<Ticket> queue;
        int under_way = 0;
        Clock::time_point held_until{};
        Clock::time_point next_token{};
    };
    bool may_start(const Host& host, Clock::time_point now) const;
    static bool idle(const Host& host, Clock::time_point now);
    void forget_if_idle(const std::string& name, Clock::time_point now);
    void forget_idle_hosts(Clock::time_point now);

    HostLimits limits_;
    Clock::duration token_period_{};
    std::unordered_map<std::string, Host> hosts_;
    std::unordered_map<Ticket, std::string> queued_;  // ticket -> its host
    std::map<Ticket, std::string> fronts_;            // first of each host's queue, in order
    std::size_t under_way_ = 0;
    Ticket next_ticket_ = 1;
};

}  // namespace brevora::cli
