/*
 * Decides which queued request starts next, against a clock the caller passes in. Each host name
 * has a first-in, first-out queue of tickets. fronts_ holds the first ticket of every non-empty
 * queue, ordered by ticket, so start() can scan oldest first. queued_ maps each waiting ticket
 * back to its host. enqueue() adds a ticket, start() moves fronts to under way within the global,
 * per-host, hold and token limits, and finish() and cancel() release them. A host entry is dropped
 * once it is idle, either at once or in a later sweep.
 */
#include "cli/politeness/host_schedule.h"

#include <algorithm>
#include <cassert>

namespace brevora::cli {

HostSchedule::HostSchedule(const HostLimits& limits) : limits_(limits) {
    // Limits below 1 are raised to 1, so a zero or negative in_flight or per_host cannot keep
    // every request waiting forever.
    limits_.in_flight = std::max(limits_.in_flight, 1);
    limits_.per_host = std::max(limits_.per_host, 1);
    if (limits_.rate > 0) {
        // For example, rate 4 gives a period of 0.25 s. A rate of 0 or less leaves the period
        // zero, so next_token never moves and no rate bound applies.
        token_period_ = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / limits_.rate));
    }
}

HostSchedule::Ticket HostSchedule::enqueue(const std::string& host) {
    // Tickets count up from 1, so a smaller ticket is always an older request, which the ordering
    // of fronts_ depends on.
    const Ticket ticket = next_ticket_++;
    Host& entry = hosts_[host];
    // Only a ticket joining an empty queue becomes a front; later ones wait behind it until it
    // starts or is cancelled.
    if (entry.queue.empty()) {
        fronts_.emplace(ticket, host);
    }
    entry.queue.push_back(ticket);
    queued_.emplace(ticket, host);
    return ticket;
}

bool HostSchedule::may_start(const Host& host, Clock::time_point now) const {
    return host.under_way < limits_.per_host && host.held_until <= now && host.next_token <= now;
}

HostSchedule::Moves HostSchedule::start(Clock::time_point now) {
    // The sweep runs first, so hosts whose hold or token time has passed do not pile up across
    // calls.
    forget_idle_hosts(now);
    Moves moves;
    while (under_way_ < static_cast<std::size_t>(limits_.in_flight)) {
        // Scans fronts in ticket order for the oldest one whose host allows a start. A host at
        // per_host, held, or waiting for a token is skipped, so a younger front on another host
        // can start before it.
        auto front = std::find_if(fronts_.begin(), fronts_.end(), [&](const auto& entry) {
            return may_start(hosts_.at(entry.second), now);
        });
        if (front == fronts_.end()) {
            break;
        }
        const Ticket ticket = front->first;
        // The name is copied because erasing the front invalidates the iterator that holds it.
        const std::string name = front->second;
        fronts_.erase(front);
        queued_.erase(ticket);
        Host& host = hosts_.at(name);
        host.queue.pop_front();
        ++host.under_way;
        ++under_way_;
        if (token_period_ > Clock::duration::zero()) {
            // Taking the later of next_token and now means a host that stayed quiet earns only one
            // token, not a backlog. With a period of 0.25 s, next_token at 10.0 and a start at
            // 12.0, next_token becomes 12.25.
            host.next_token = std::max(host.next_token, now) + token_period_;
        }
        moves.started.push_back(ticket);
        if (!host.queue.empty()) {
            fronts_.emplace(host.queue.front(), name);
            // Only a time (a token, a hold) can keep it waiting where nothing ends: a
            // front that waits for a request to end need not look again now.
            if (std::max(host.held_until, host.next_token) > now) {
                moves.fronts.push_back(host.queue.front());
            }
        }
    }
    // Drops tickets that were listed as fronts but started later in the same loop, so fronts only
    // names tickets still queued.
    std::erase_if(moves.fronts, [&](Ticket ticket) { return !queued_.contains(ticket); });
    return moves;
}

std::optional<HostSchedule::Ticket> HostSchedule::cancel(Ticket ticket, Clock::time_point now) {
    const auto found = queued_.find(ticket);
    // A ticket that is unknown, already started or already cancelled changes nothing and yields
    // nothing.
    if (found == queued_.end()) {
        return std::nullopt;
    }
    const std::string name = found->second;
    queued_.erase(found);
    Host& host = hosts_.at(name);
    std::optional<Ticket> new_front;
    // Cancelling a front promotes the next ticket into fronts_ and returns it, so the caller can
    // see whether it may start; a ticket further back is only removed.
    if (host.queue.front() == ticket) {
        fronts_.erase(ticket);
        host.queue.pop_front();
        if (!host.queue.empty()) {
            new_front = host.queue.front();
            fronts_.emplace(*new_front, name);
        }
    } else {
        host.queue.erase(std::find(host.queue.begin(), host.queue.end(), ticket));
    }
    forget_if_idle(name, now);
    return new_front;
}

void HostSchedule::finish(const std::string& host, Clock::time_point now) {
    const auto found = hosts_.find(host);
    assert(found != hosts_.end() && found->second.under_way > 0 && "a finish without a start");
    --found->second.under_way;
    --under_way_;
    forget_if_idle(host, now);
}

void HostSchedule::hold(const std::string& host, Clock::time_point until) {
    // Creates the entry if the host is unknown, so a hold still blocks requests queued later,
    // until it passes.
    Host& entry = hosts_[host];
    entry.held_until = std::max(entry.held_until, until);
}

std::optional<HostSchedule::Clock::time_point> HostSchedule::ready_at(Ticket ticket,
                                                                      Clock::time_point now) const {
    const auto found = queued_.find(ticket);
    if (found == queued_.end()) {
        return std::nullopt;
    }
    const Host& host = hosts_.at(found->second);
    // Only a front gets a time: a ticket behind others waits for them, not for the clock.
    if (host.queue.front() != ticket) {
        return std::nullopt;
    }
    const Clock::time_point at = std::max(host.held_until, host.next_token);
    if (at <= now) {
        return std::nullopt;
    }
    return at;
}

std::optional<HostSchedule::Ticket> HostSchedule::first(const std::string& host) const {
    const auto found = hosts_.find(host);
    if (found == hosts_.end() || found->second.queue.empty()) {
        return std::nullopt;
    }
    return found->second.queue.front();
}

bool HostSchedule::idle(const Host& host, Clock::time_point now) {
    return host.queue.empty() && host.under_way == 0 && host.held_until <= now &&
           host.next_token <= now;
}

void HostSchedule::forget_if_idle(const std::string& name, Clock::time_point now) {
    const auto found = hosts_.find(name);
    if (found != hosts_.end() && idle(found->second, now)) {
        hosts_.erase(found);
    }
}

// Hosts held or rate-bound stay known after their last request until their time passes;
// swept when they outnumber the busy ones, so a batch over a million hosts keeps few.
void HostSchedule::forget_idle_hosts(Clock::time_point now) {
    constexpr std::size_t kFewHosts = 64;
    // With 10 queued and 3 under way, a sweep happens only once more than 2 × 13 + 64 = 90 hosts
    // are known.
    if (hosts_.size() <= 2 * (queued_.size() + under_way_) + kFewHosts) {
        return;
    }
    std::erase_if(hosts_, [&](const auto& entry) { return idle(entry.second, now); });
}

}  // namespace brevora::cli
