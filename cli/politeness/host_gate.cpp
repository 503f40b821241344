/*
 * Makes tasks wait their turn per host. enter queues a ticket in HostSchedule, then sleeps on its
 * own TaskSignal until start_what_may marks the ticket started or the deadline passes. leave and
 * hold report a request's end or a host's pause, and the waiters they wake look again. Entries in
 * waiters_ exist only while their enter runs, so wake skips tickets that are gone.
 */
#include "cli/politeness/host_gate.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/http/transfer_loop.h"
#include "text/web_address.h"

namespace brevora::cli {

void wait_for_signal(curl::TaskSignal& signal, HostSchedule::Clock::time_point until) {
    signal.wait(until);
}

bool HostGate::enter(const std::string& host, Clock::time_point until) {
    curl::TaskSignal signal;
    const HostSchedule::Ticket ticket = schedule_.enqueue(host);
    Waiter& waiter = waiters_[ticket];
    waiter.signal = &signal;
    start_what_may();
    for (;;) {
        const auto found = waiters_.find(ticket);
        if (found->second.started) {
            waiters_.erase(found);
            return true;
        }
        const auto now = time_.now();
        // On timeout the ticket is cancelled; if that makes another ticket first, it is woken so
        // it can check its host's time.
        if (now >= until) {
            waiters_.erase(found);
            if (const auto front = schedule_.cancel(ticket, now)) {
                wake(*front);
            }
            return false;
        }
        const auto ready = schedule_.ready_at(ticket, now);
        // Sleeps until the ticket's ready time or the deadline, whichever comes first, unless a
        // notify comes sooner.
        time_.wait(signal, ready ? std::min(*ready, until) : until);
        start_what_may();
    }
}

void HostGate::leave(const std::string& host) {
    schedule_.finish(host, time_.now());
    start_what_may();
}

void HostGate::hold(const std::string& host, Clock::time_point until) {
    schedule_.hold(host, until);
    // The first waiting may be waiting for a request to end, with no time to wake at.
    if (const auto first = schedule_.first(host)) {
        wake(*first);
    }
}

void HostGate::start_what_may() {
    const HostSchedule::Moves moves = schedule_.start(time_.now());
    for (const HostSchedule::Ticket ticket : moves.started) {
        waiters_.at(ticket).started = true;
        wake(ticket);
    }
    // A ticket first in its queue now may have to wait for its host's time, which it
    // learns only when it looks again.
    for (const HostSchedule::Ticket ticket : moves.fronts) {
        wake(ticket);
    }
}

void HostGate::wake(HostSchedule::Ticket ticket) {
    const auto found = waiters_.find(ticket);
    if (found != waiters_.end()) {
        found->second.signal->notify();
    }
}

std::string host_key(const std::string& url) {
    std::optional<WebAddress> address = read_web_address(url);
    // An unreadable or non-HTTP address gives an empty key.
    return address && address->is_http() ? std::move(address->host) : std::string();
}

}  // namespace brevora::cli
