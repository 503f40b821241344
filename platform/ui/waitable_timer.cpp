#include "platform/ui/waitable_timer.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>

namespace brevora {
namespace {

constexpr std::int64_t kUnitsPerSecond = 10'000'000;  // 100-ns units
constexpr std::int64_t kNanosecondsPerUnit = 100;
// 1601-01-01 to 1970-01-01 in 100-ns units.
constexpr std::int64_t kUnixEpochInUnits = 116'444'736'000'000'000;

itimerspec one_shot_after(std::int64_t units) {
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(units / kUnitsPerSecond);
    when.it_value.tv_nsec = static_cast<long>((units % kUnitsPerSecond) * kNanosecondsPerUnit);
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) {
        when.it_value.tv_nsec = 1;  // an all-zero value would disarm the timer instead
    }
    return when;
}

// The span from now until the due time, in 100-ns units; 0 when it has passed.
std::int64_t units_until(std::int64_t due_time) {
    if (due_time < 0) {
        // Negated piecewise: -INT64_MIN does not exist.
        const std::int64_t seconds = -(due_time / kUnitsPerSecond);
        const std::int64_t rest = -(due_time % kUnitsPerSecond);
        return seconds >= INT64_MAX / kUnitsPerSecond ? INT64_MAX
                                                      : seconds * kUnitsPerSecond + rest;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t now_units = static_cast<std::int64_t>(now.tv_sec) * kUnitsPerSecond +
                                   now.tv_nsec / kNanosecondsPerUnit + kUnixEpochInUnits;
    return due_time > now_units ? due_time - now_units : 0;
}

}  // namespace

WaitableTimer::WaitableTimer() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (fd_ < 0 || QCoreApplication::instance() == nullptr) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { collect_expiry(); });
}

WaitableTimer::~WaitableTimer() {
    notifier_.reset();  // before the descriptor it watches goes
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool WaitableTimer::set(std::int64_t due_time) {
    if (fd_ < 0) {
        return false;
    }
    signalled_ = false;  // setting the timer also discards an expiry not yet read
    const itimerspec when = one_shot_after(units_until(due_time));
    return timerfd_settime(fd_, 0, &when, nullptr) == 0;
}

bool WaitableTimer::signalled() {
    if (!signalled_) {
        collect_expiry();
    }
    return signalled_;
}

void WaitableTimer::collect_expiry() {
    std::uint64_t expirations = 0;
    ssize_t got = 0;
    do {
        got = read(fd_, &expirations, sizeof expirations);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof expirations) && expirations > 0) {
        signalled_ = true;
    }
}

WaitResult wait_for_timer_or_events(WaitableTimer& timer) {
    if (!timer.valid()) {
        return WaitResult::failed;
    }
    if (timer.signalled()) {
        return WaitResult::timer;
    }
    if (QAbstractEventDispatcher::instance() == nullptr) {
        return WaitResult::failed;
    }
    // Blocks in the event dispatcher, which also watches the timer's descriptor.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return timer.signalled() ? WaitResult::timer : WaitResult::events;
}

}  // namespace brevora
