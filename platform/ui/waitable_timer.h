#pragma once

#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace brevora {

// A one-shot timer whose due times count as the Windows waitable timer's do: in units of
// 100 nanoseconds, a negative due time is relative to the moment the timer is set, any other
// an absolute time counted from 1 January 1601 UTC; a time already past fires at once. Built
// on a Linux timerfd, so 64-bit due times hold; spans beyond the kernel's range (about 292
// years) never fire.
class WaitableTimer {
public:
    WaitableTimer();  // valid() tells whether the timer could be made
    ~WaitableTimer();
    WaitableTimer(const WaitableTimer&) = delete;
    WaitableTimer& operator=(const WaitableTimer&) = delete;

    bool valid() const { return fd_ >= 0; }

    // Arms the timer for one expiry, replacing an earlier setting; false when it cannot.
    bool set(std::int64_t due_time);

    // True once the timer has fired since it was last set.
    bool signalled();

private:
    void collect_expiry();

    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool signalled_ = false;
};

enum class WaitResult {
    timer,   // the timer has fired
    events,  // events arrived; those that woke the wait have been handled
    failed,  // nothing to wait with: no valid timer or no event loop on this thread
};

// Sleeps until the timer fires or events for the thread's windows arrive, using no processor
// time meanwhile. Events are handled as they wake it, and a handler run from here may nest.
WaitResult wait_for_timer_or_events(WaitableTimer& timer);

}  // namespace brevora
