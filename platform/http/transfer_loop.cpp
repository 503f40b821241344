#include "platform/http/transfer_loop.h"

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <algorithm>
#include <cassert>
#include <deque>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "base/address_sanitizer.h"
#include "platform/http/curl_handles.h"

#ifdef BREVORA_ADDRESS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace brevora::curl {

namespace context = boost::context;

namespace {

// Deep enough for everything a task runs (the clients, iconv, PCRE2 keeps its frames on
// the heap); the guard page below it turns an overflow into a crash, not corruption.
constexpr std::size_t kStackBytes = 512 * 1024;
constexpr int kLongestWaitMs = 60 * 1000;
// The longest wait while an exchange is under way. libcurl calls an exchange's progress
// function only from curl_multi_perform, and that function is where a connection that fell
// silent is ended after its send or receive timeout; a poll that slept until the next
// byte or the safety net would let a silent server hold its exchange for a minute.
constexpr int kProgressWaitMs = 1000;

// One side of a stack switch, as the address sanitizer has to be told of it: it cannot see
// a fiber switch stacks, and would take the other stack's frames for overflows.
struct StackSide {
    const void* bottom = nullptr;
    std::size_t size = 0;
    void* fake_stack = nullptr;
};

void leaving([[maybe_unused]] StackSide& from, [[maybe_unused]] const StackSide& to,
             [[maybe_unused]] bool for_good) {
#ifdef BREVORA_ADDRESS_SANITIZER
    __sanitizer_start_switch_fiber(for_good ? nullptr : &from.fake_stack, to.bottom, to.size);
#endif
}

void arrived([[maybe_unused]] StackSide& here, [[maybe_unused]] StackSide* left) {
#ifdef BREVORA_ADDRESS_SANITIZER
    const void* bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(here.fake_stack, &bottom, &size);
    if (left != nullptr) {
        left->bottom = bottom;
        left->size = size;
    }
#endif
}

// A guarded stack that tells where it lies.
class RecordingStack {
public:
    explicit RecordingStack(StackSide& side) : side_(&side) {}
    context::stack_context allocate() {
        context::stack_context stack = inner_.allocate();
        side_->bottom = static_cast<char*>(stack.sp) - stack.size;
        side_->size = stack.size;
        return stack;
    }
    void deallocate(context::stack_context& stack) noexcept { inner_.deallocate(stack); }

private:
    context::protected_fixedsize_stack inner_{kStackBytes};
    StackSide* side_;
};

}  // namespace

struct TransferLoop::Fiber final : ExchangeDriver {
    explicit Fiber(State& owner) : loop(owner) {}
    CURL* handle() override;
    CURLcode perform(CURL* handle) override;

    State& loop;
    context::fiber self;    // where the fiber goes on when resumed
    context::fiber caller;  // where it goes back to when it yields
    EasyHandle kept;        // its handle, kept between its exchanges
    StackSide stack;
    CURLcode result = CURLE_OK;
    bool waiting = false;   // its exchange is in the multi handle
    bool idle = true;       // it runs no task
    bool sleeping = false;  // it waits on a signal or the clock
    bool notified = false;  // what ended its sleep: a signal, not the clock
    bool queued = false;    // it stands in the loop's woken list
    std::multimap<WaitClock::time_point, Fiber*>::iterator timer;
    bool timed = false;  // `timer` stands in the loop's timers
};

struct TransferLoop::State {
    MultiHandle multi{curl_multi_init()};  // outlives the handles
    std::vector<std::unique_ptr<Fiber>> fibers;
    std::deque<Task> tasks;
    std::multimap<WaitClock::time_point, Fiber*> timers;  // sleeping fibers with a time
    std::vector<Fiber*> woken;  // sleeping fibers notified, to run at the next round
    std::size_t exchanges = 0;  // in the multi handle
    std::size_t unfinished = 0;
    std::size_t ended = 0;  // tasks ended during the current run_once
    bool closing = false;
    StackSide scheduler;
};

namespace {

// The fiber running now on this thread, nullptr on the scheduler's own stack.
thread_local TransferLoop::Fiber* current_fiber = nullptr;

void resume(TransferLoop::State& loop, TransferLoop::Fiber& fiber) {
    set_exchange_driver(&fiber);
    current_fiber = &fiber;
    leaving(loop.scheduler, fiber.stack, false);
    fiber.self = std::move(fiber.self).resume();
    arrived(loop.scheduler, nullptr);
    current_fiber = nullptr;
    set_exchange_driver(nullptr);
}

void yield(TransferLoop::State& loop, TransferLoop::Fiber& fiber) {
    leaving(fiber.stack, loop.scheduler, false);
    fiber.caller = std::move(fiber.caller).resume();
    arrived(fiber.stack, nullptr);
}

void run_tasks(TransferLoop::State& loop, TransferLoop::Fiber& fiber) {
    for (;;) {
        while (!loop.tasks.empty()) {
            fiber.idle = false;
            const TransferLoop::Task task = std::move(loop.tasks.front());
            loop.tasks.pop_front();
            task();
            --loop.unfinished;
            ++loop.ended;
        }
        fiber.idle = true;
        if (loop.closing) {
            return;
        }
        yield(loop, fiber);
    }
}

void start_fiber(TransferLoop::State& loop, TransferLoop::Fiber& fiber) {
    fiber.self = context::fiber(std::allocator_arg, RecordingStack(fiber.stack),
                                [&loop, &fiber](context::fiber&& caller) {
                                    arrived(fiber.stack, &loop.scheduler);
                                    fiber.caller = std::move(caller);
                                    run_tasks(loop, fiber);
                                    leaving(fiber.stack, loop.scheduler, true);
                                    return std::move(fiber.caller);
                                });
    resume(loop, fiber);
}

// Hands queued tasks to idle fibers; each runs until its task waits or ends.
void start_tasks(TransferLoop::State& loop) {
    for (const auto& fiber : loop.fibers) {
        if (loop.tasks.empty()) {
            return;
        }
        if (!fiber->idle) {
            continue;
        }
        if (fiber->self) {
            resume(loop, *fiber);
        } else {
            start_fiber(loop, *fiber);
        }
    }
}

// Runs the fibers whose exchanges have ended.
void finish_exchanges(TransferLoop::State& loop) {
    std::vector<TransferLoop::Fiber*> done;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(loop.multi.get(), &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* handle = message->easy_handle;
        const CURLcode result = message->data.result;
        char* owner = nullptr;
        curl_easy_getinfo(handle, CURLINFO_PRIVATE, &owner);
        curl_multi_remove_handle(loop.multi.get(), handle);
        auto* fiber = static_cast<TransferLoop::Fiber*>(static_cast<void*>(owner));
        fiber->result = result;
        fiber->waiting = false;
        --loop.exchanges;
        done.push_back(fiber);
    }
    for (TransferLoop::Fiber* fiber : done) {
        resume(loop, *fiber);
    }
}

void stop_timer(TransferLoop::State& loop, TransferLoop::Fiber& fiber) {
    if (fiber.timed) {
        loop.timers.erase(fiber.timer);
        fiber.timed = false;
    }
}

// Runs the sleeping fibers that were notified or whose time has come, and those they
// notify in turn.
void run_woken(TransferLoop::State& loop) {
    for (;;) {
        const auto now = WaitClock::now();
        while (!loop.timers.empty() && loop.timers.begin()->first <= now) {
            TransferLoop::Fiber* fiber = loop.timers.begin()->second;
            loop.timers.erase(loop.timers.begin());
            fiber->timed = false;
            if (!fiber->queued) {
                fiber->queued = true;
                loop.woken.push_back(fiber);
            }
        }
        if (loop.woken.empty()) {
            return;
        }
        std::vector<TransferLoop::Fiber*> woken;
        woken.swap(loop.woken);
        for (TransferLoop::Fiber* fiber : woken) {
            fiber->queued = false;
            if (fiber->sleeping) {
                fiber->sleeping = false;
                stop_timer(loop, *fiber);
                resume(loop, *fiber);
            }
        }
    }
}

// How long the poll may wait: until the earliest timer, rounded up so that it does not
// wake just before it and spin.
int poll_wait_ms(const TransferLoop::State& loop) {
    if (!loop.woken.empty()) {
        return 0;
    }
    const int longest = loop.exchanges > 0 ? kProgressWaitMs : kLongestWaitMs;
    if (loop.timers.empty()) {
        return longest;
    }
    const auto left = loop.timers.begin()->first - WaitClock::now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, longest));
}

}  // namespace

TransferLoop::TransferLoop(std::size_t fibers) : state_(std::make_unique<State>()) {
    ensure_global_init();
    state_->fibers.reserve(fibers);
    for (std::size_t i = 0; i < (fibers < 1 ? 1 : fibers); ++i) {
        state_->fibers.push_back(std::make_unique<Fiber>(*state_));
    }
}

TransferLoop::~TransferLoop() {
    assert(state_->unfinished == 0 && "a transfer loop ends with its tasks");
    state_->closing = true;
    for (const auto& fiber : state_->fibers) {
        if (fiber->self && fiber->idle) {
            resume(*state_, *fiber);  // leaves its loop and ends
        }
    }
}

void TransferLoop::post(Task task) {
    state_->tasks.push_back(std::move(task));
    ++state_->unfinished;
}

std::size_t TransferLoop::unfinished() const {
    return state_->unfinished;
}

void TransferLoop::run_once(const std::function<void()>& before_waiting) {
    State& loop = *state_;
    loop.ended = 0;
    start_tasks(loop);
    run_woken(loop);
    if (loop.ended > 0) {
        return;
    }
    if (before_waiting) {
        before_waiting();
    }
    // One perform a poll: a perform looks at the socket of every exchange under way (a
    // poll(2) each), so one more before the poll would look again at sockets the last one
    // found drained. An exchange just added has a timer due, which ends the poll at once.
    curl_multi_poll(loop.multi.get(), nullptr, 0, poll_wait_ms(loop), nullptr);
    int running = 0;
    curl_multi_perform(loop.multi.get(), &running);
    finish_exchanges(loop);
    run_woken(loop);
}

void TransferLoop::wake() {
    curl_multi_wakeup(state_->multi.get());
}

TaskSignal::~TaskSignal() {
    assert(waiter_ == nullptr && "a signal outlives its wait");
}

bool TaskSignal::wait(std::optional<WaitClock::time_point> until) {
    if (notified_) {
        notified_ = false;
        return true;
    }
    TransferLoop::Fiber* fiber = current_fiber;
    if (fiber == nullptr) {
        assert(until && "off a loop nothing can notify");
        if (until) {
            std::this_thread::sleep_until(*until);
        }
        return false;
    }
    TransferLoop::State& loop = fiber->loop;
    fiber->sleeping = true;
    fiber->notified = false;
    if (until) {
        fiber->timer = loop.timers.emplace(*until, fiber);
        fiber->timed = true;
    }
    waiter_ = fiber;
    while (fiber->sleeping) {
        yield(loop, *fiber);
    }
    waiter_ = nullptr;
    return fiber->notified;
}

void TaskSignal::notify() {
    if (waiter_ == nullptr) {
        notified_ = true;
        return;
    }
    waiter_->notified = true;
    if (!waiter_->queued) {
        waiter_->queued = true;
        waiter_->loop.woken.push_back(waiter_);
    }
}

void wait_until(WaitClock::time_point until) {
    TaskSignal never;
    while (WaitClock::now() < until) {
        never.wait(until);
    }
}

CURL* TransferLoop::Fiber::handle() {
    if (!kept) {
        kept.reset(curl_easy_init());
    }
    return kept.get();
}

CURLcode TransferLoop::Fiber::perform(CURL* exchange) {
    curl_easy_setopt(exchange, CURLOPT_PRIVATE, static_cast<void*>(this));
    if (curl_multi_add_handle(loop.multi.get(), exchange) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    waiting = true;
    ++loop.exchanges;
    while (waiting) {
        yield(loop, *this);
    }
    return result;
}

}  // namespace brevora::curl
