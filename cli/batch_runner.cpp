#include "cli/batch_runner.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/http/transfer_loop.h"

namespace brevora::cli {
namespace {

struct Job {
    explicit Job(InputItem input) : item(std::move(input)) {}
    InputItem item;
    Record record;  // written by its task before `done` is set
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

// Inputs read ahead on a thread of their own: waiting for a slow stream (a terminal, a
// pipe fed by hand) must not hold up the exchanges under way or the records they finish.
// It reads in bursts, up to `capacity` inputs, and goes on once half have been taken, so
// the two threads wake each other about once per burst, not once per input.
class InputReader {
public:
    InputReader(InputSource& inputs, std::size_t capacity, std::function<void()> arrived)
        : inputs_(inputs), capacity_(capacity), arrived_(std::move(arrived)) {
        thread_ = std::jthread([this] { read(); });
    }
    ~InputReader() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        room_.notify_one();
    }
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // The next input read, or nothing when none is waiting yet.
    std::optional<InputItem> take() {
        const std::lock_guard lock(mutex_);
        if (ready_.empty()) {
            return std::nullopt;
        }
        InputItem item = std::move(ready_.front());
        ready_.pop_front();
        if (ready_.size() == capacity_ / 2) {
            room_.notify_one();
        }
        return item;
    }

    // Every input has been read and taken.
    bool exhausted() const {
        const std::lock_guard lock(mutex_);
        return done_ && ready_.empty();
    }

private:
    void read() {
        std::unique_lock lock(mutex_);
        while (!done_) {
            room_.wait(lock, [&] { return stopping_ || ready_.size() <= capacity_ / 2; });
            while (!stopping_ && !done_ && ready_.size() < capacity_) {
                const bool was_empty = ready_.empty();
                lock.unlock();
                std::optional<InputItem> item = inputs_.next();
                lock.lock();
                if (item) {
                    ready_.push_back(std::move(*item));
                } else {
                    done_ = true;
                }
                // Only then can the batch be waiting for input; otherwise it finds these
                // when it next looks.
                if (was_empty || done_) {
                    lock.unlock();
                    arrived_();
                    lock.lock();
                }
            }
            if (stopping_) {
                return;
            }
        }
    }

    InputSource& inputs_;
    const std::size_t capacity_;
    const std::function<void()> arrived_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::deque<InputItem> ready_;
    bool done_ = false;
    bool stopping_ = false;
    std::jthread thread_;  // last: joined before the members it uses go
};

}  // namespace

std::size_t run_batch(InputSource& inputs, int jobs, const InputWork& work, const RecordSink& sink,
                      const IdleHook& idle) {
    const std::size_t workers = static_cast<std::size_t>(jobs < 1 ? 1 : jobs);
    const std::size_t window_limit = 4 * workers;
    curl::TransferLoop loop(workers);
    InputReader reader(inputs, window_limit, [&loop] { loop.wake(); });

    SeenInputs seen;
    std::deque<JobPointer> window;  // records owed, in input order
    std::size_t handed_out = 0;
    for (;;) {
        while (window.size() < window_limit && loop.unfinished() < workers) {
            std::optional<InputItem> item = reader.take();
            if (!item) {
                break;
            }
            if (JobPointer earlier = seen.find(item->text)) {
                window.push_back(std::move(earlier));
                continue;
            }
            auto job = std::make_shared<Job>(std::move(*item));
            seen.remember(job);
            window.push_back(job);
            loop.post([&work, job] {
                job->record = work(job->item);
                job->done = true;
            });
        }
        bool handed = false;
        while (!window.empty() && window.front()->done) {
            sink(window.front()->record);
            window.pop_front();
            ++handed_out;
            handed = true;
        }
        if (handed) {
            idle();
        }
        if (window.empty() && loop.unfinished() == 0 && reader.exhausted()) {
            return handed_out;
        }
        loop.run_once();
    }
}

}  // namespace brevora::cli
