#pragma once

#include <string>
#include <unordered_map>

#include "cli/politeness/host_schedule.h"

namespace brevora::curl {
class TaskSignal;
}

namespace brevora::cli {

// Until `signal` is notified or `until` passes, as a task of the transfer loop waits (see
// curl::TaskSignal::wait).
void wait_for_signal(curl::TaskSignal& signal, HostSchedule::Clock::time_point until);

// What a gate reads the time from and waits with: the steady clock and the transfer loop's
// waits, or a test's clock that moves when it waits.
struct GateTime {
    HostSchedule::Clock::time_point (*now)() = &HostSchedule::Clock::now;
    void (*wait)(curl::TaskSignal& signal,
                 HostSchedule::Clock::time_point until) = &wait_for_signal;
};

// The HostSchedule of a batch, with the waiting: a task of the batch's transfer loop
// waits in enter() without holding up the others, woken when a request ends or when its
// host's time comes. Off a loop only one request is ever under way, and enter() sleeps
// through holds and rate alone. One gate serves every input of a run.
class HostGate {
public:
    using Clock = HostSchedule::Clock;

    explicit HostGate(const HostLimits& limits, GateTime time = {})
        : schedule_(limits), time_(time) {}

    // Waits until a request to `host` may start (then it is under way until leave()), or
    // until `until`, whichever comes first; false in the second case, nothing started.
    bool enter(const std::string& host, Clock::time_point until);
    void leave(const std::string& host);
    // The time as the gate reads it: what `until` and a hold are counted from.
    Clock::time_point now() const { return time_.now(); }
    // No request to `host` starts before `until`, those waiting included.
    void hold(const std::string& host, Clock::time_point until);
    // Whether requests wait for their hosts while fewer than in_flight are under way: a
    // request to another host could start now.
    bool idle_room() const {
        return !waiters_.empty() && schedule_.under_way() < schedule_.in_flight();
    }
    // Requests waiting in enter().
    std::size_t waiting() const { return waiters_.size(); }

private:
    struct Waiter {
        curl::TaskSignal* signal = nullptr;
        bool started = false;
    };
    void start_what_may();
    void wake(HostSchedule::Ticket ticket);

    HostSchedule schedule_;
    GateTime time_;
    std::unordered_map<HostSchedule::Ticket, Waiter> waiters_;
};

// The name a request's host is counted under: the URL's host, lower-cased; empty for an
// address that names none (such a request fails before any connection).
std::string host_key(const std::string& url);

}  // namespace brevora::cli
