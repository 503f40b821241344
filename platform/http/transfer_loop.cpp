#include "platform/http/transfer_loop.h"

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <cassert>
#include <deque>
#include <utility>
#include <vector>

#include "platform/http/curl_handles.h"

#if defined(__SANITIZE_ADDRESS__)
#define BREVORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BREVORA_ADDRESS_SANITIZER 1
#endif
#endif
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
    bool waiting = false;  // its exchange is in the multi handle
    bool idle = true;      // it runs no task
};

struct TransferLoop::State {
    MultiHandle multi{curl_multi_init()};  // outlives the handles
    std::vector<std::unique_ptr<Fiber>> fibers;
    std::deque<Task> tasks;
    std::size_t unfinished = 0;
    std::size_t ended = 0;  // tasks ended during the current run_once
    bool closing = false;
    StackSide scheduler;
};

namespace {

void resume(TransferLoop::State& loop, TransferLoop::Fiber& fiber) {
    set_exchange_driver(&fiber);
    leaving(loop.scheduler, fiber.stack, false);
    fiber.self = std::move(fiber.self).resume();
    arrived(loop.scheduler, nullptr);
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
        done.push_back(fiber);
    }
    for (TransferLoop::Fiber* fiber : done) {
        resume(loop, *fiber);
    }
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

void TransferLoop::run_once() {
    State& loop = *state_;
    loop.ended = 0;
    start_tasks(loop);
    int running = 0;
    curl_multi_perform(loop.multi.get(), &running);
    finish_exchanges(loop);
    if (loop.ended > 0) {
        return;
    }
    curl_multi_poll(loop.multi.get(), nullptr, 0, kLongestWaitMs, nullptr);
    curl_multi_perform(loop.multi.get(), &running);
    finish_exchanges(loop);
}

void TransferLoop::wake() {
    curl_multi_wakeup(state_->multi.get());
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
    while (waiting) {
        yield(loop, *this);
    }
    return result;
}

}  // namespace brevora::curl
