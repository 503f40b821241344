#include "cli/batch_runner.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace brevora::cli {
namespace {

struct Job {
    explicit Job(InputItem input) : item(std::move(input)) {}
    InputItem item;
    Record record;  // written by its worker before `done` is set, read only after
    bool done = false;
};
using JobPointer = std::shared_ptr<Job>;

// The inputs seen so far and their jobs, the oldest forgotten first.
class SeenInputs {
public:
    JobPointer find(const std::string& text) const {
        const auto found = jobs_.find(text);
        return found == jobs_.end() ? nullptr : found->second;
    }
    void remember(const JobPointer& job) {
        if (order_.size() >= kRememberedInputs) {
            jobs_.erase(order_.front());
            order_.pop_front();
        }
        jobs_.emplace(job->item.text, job);
        order_.push_back(job->item.text);
    }

private:
    std::unordered_map<std::string, JobPointer> jobs_;
    std::deque<std::string> order_;
};

// Every worker reads its own next input and hands out whatever its finished job lets go,
// so no thread waits on another to be given work or to pass records on: a batch costs
// what its requests cost, not a wake-up between threads per input.
class Batch {
public:
    Batch(InputSource& inputs, std::size_t workers, const InputWork& work, const RecordSink& sink,
          const IdleHook& idle)
        : inputs_(inputs), window_limit_(4 * workers), work_(work), sink_(sink), idle_(idle) {}

    void serve() {
        while (const JobPointer job = take_next()) {
            Record record = work_(job->item);
            std::unique_lock lock(state_mutex_);
            job->record = std::move(record);
            job->done = true;
            hand_out();
        }
    }

    std::size_t handed_out() const { return handed_out_; }

private:
    // The next input to work on, or nothing once the inputs are exhausted. Only one thread
    // reads at a time; the others go on finishing and handing out meanwhile, so a slow
    // input stream never holds back a record that is ready.
    JobPointer take_next() {
        const std::lock_guard reading(input_mutex_);
        while (!inputs_done_) {
            {
                std::unique_lock lock(state_mutex_);
                room_.wait(lock, [&] { return window_.size() < window_limit_; });
            }
            std::optional<InputItem> item = inputs_.next();
            if (!item) {
                inputs_done_ = true;
                break;
            }
            if (JobPointer earlier = seen_.find(item->text)) {
                const std::lock_guard lock(state_mutex_);
                window_.push_back(std::move(earlier));
                hand_out();
                continue;
            }
            auto job = std::make_shared<Job>(std::move(*item));
            seen_.remember(job);
            const std::lock_guard lock(state_mutex_);
            window_.push_back(job);
            return job;
        }
        return nullptr;
    }

    // With `state_mutex_` held: passes on the finished records at the front of the window.
    void hand_out() {
        if (window_.empty() || !window_.front()->done) {
            return;
        }
        do {
            const JobPointer job = std::move(window_.front());
            window_.pop_front();
            sink_(job->record);
            ++handed_out_;
        } while (!window_.empty() && window_.front()->done);
        room_.notify_one();  // only the reading thread ever waits for room
        idle_();
    }

    InputSource& inputs_;
    const std::size_t window_limit_;
    const InputWork& work_;
    const RecordSink& sink_;
    const IdleHook& idle_;

    std::mutex input_mutex_;  // guards the reading end: inputs_, seen_, inputs_done_
    SeenInputs seen_;
    bool inputs_done_ = false;

    std::mutex state_mutex_;  // guards window_, every job's record and done, handed_out_
    std::condition_variable room_;
    std::deque<JobPointer> window_;  // records owed, in input order
    std::size_t handed_out_ = 0;
};

}  // namespace

std::size_t run_batch(InputSource& inputs, int jobs, const InputWork& work, const RecordSink& sink,
                      const IdleHook& idle) {
    const std::size_t workers = static_cast<std::size_t>(jobs < 1 ? 1 : jobs);
    Batch batch(inputs, workers, work, sink, idle);
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(workers - 1);
        for (std::size_t i = 1; i < workers; ++i) {
            helpers.emplace_back([&batch] { batch.serve(); });
        }
        batch.serve();
    }
    return batch.handed_out();
}

}  // namespace brevora::cli
