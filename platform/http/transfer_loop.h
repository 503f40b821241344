#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

// Many exchanges at once on one thread, the way an event loop makes them. Each task runs on
// a fiber of its own; where an exchange would block, its libcurl handle joins one shared
// multi handle and the fiber yields. One poll then serves every connection, so a batch pays
// a wake-up per burst of answers instead of a thread wake-up per request. The code a task
// runs stays synchronous and unchanged: the loop drives the exchanges of its tasks (see
// ExchangeDriver in curl_handles.h), and a program that never makes a loop never links it.
// Every fiber of a loop runs on the thread that calls run_once, so all of them share that
// thread's `thread_local` state (kept handles, caches): a task must not leave it half
// changed across an exchange, where another task runs in between.
namespace brevora::curl {

class TransferLoop {
public:
    using Task = std::function<void()>;

    // At most `fibers` tasks run at once; each fiber keeps one libcurl handle, and the
    // connections they open are shared by all of them and kept between exchanges.
    explicit TransferLoop(std::size_t fibers);
    ~TransferLoop();
    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;

    // Queues a task; it starts on a free fiber at the next run_once. A task must not block
    // other than in exchanges: while it does, no other task moves.
    void post(Task task);
    // Tasks posted and not yet ended.
    std::size_t unfinished() const;
    // Starts queued tasks and runs every fiber until it waits for an exchange or ends.
    // When no task ended that way, waits until an exchange moves, a waiting task's time
    // comes or wake is called (a second at most while exchanges are under way, so that
    // libcurl checks them for silence; else a minute, as a safety net, not a tick: nothing
    // may rely on the wait ending by itself) and runs the fibers whose exchanges ended or
    // whose waits are over. `before_waiting`, when given, runs just before that wait: what
    // the caller holds back for a quiet moment (buffered output) goes out then.
    void run_once(const std::function<void()>& before_waiting = {});
    // Makes a waiting run_once return soon; safe from any thread.
    void wake();

    struct Fiber;
    struct State;

private:
    std::unique_ptr<State> state_;
};

using WaitClock = std::chrono::steady_clock;

// What one task waits on and another (or the clock) ends. On a loop's fiber, wait() yields
// it: the other tasks go on, and the loop's poll wakes no later than the earliest time a
// fiber waits for (never a busy wait). Off a loop the thread sleeps until the time, as
// nothing else on it could notify. One task waits on a signal at a time.
class TaskSignal {
public:
    TaskSignal() = default;
    ~TaskSignal();
    TaskSignal(const TaskSignal&) = delete;
    TaskSignal& operator=(const TaskSignal&) = delete;

    // Until notify() is called or `until` passes; without `until`, only notify() ends it
    // (off a loop that is a programming mistake). A notify that came while nobody waited is
    // kept for the next wait. Returns whether it was notified.
    bool wait(std::optional<WaitClock::time_point> until);
    // Ends the wait (the waiter runs at the loop's next round, not within this call).
    void notify();

private:
    TransferLoop::Fiber* waiter_ = nullptr;
    bool notified_ = false;
};

// Waits until `until`: a loop's task yields meanwhile, any other caller sleeps.
void wait_until(WaitClock::time_point until);

}  // namespace brevora::curl
