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

// The queue between the reading thread and the workers; everything here is guarded by
// `mutex`. Workers touch a job's record only between taking it and marking it done.
class WorkQueue {
public:
    explicit WorkQueue(const InputWork& work) : work_(work) {}

    void push(JobPointer job) {
        {
            const std::lock_guard lock(mutex);
            pending_.push_back(std::move(job));
            ++in_flight;
        }
        work_ready_.notify_one();
    }

    void close() {
        {
            const std::lock_guard lock(mutex);
            closed_ = true;
        }
        work_ready_.notify_all();
    }

    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            work_ready_.wait(lock, [&] { return closed_ || !pending_.empty(); });
            if (pending_.empty()) {
                return;
            }
            JobPointer job = std::move(pending_.front());
            pending_.pop_front();
            lock.unlock();
            Record record = work_(job->item);
            lock.lock();
            job->record = std::move(record);
            job->done = true;
            --in_flight;
            job_done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable job_done;
    int in_flight = 0;

private:
    const InputWork& work_;
    std::condition_variable work_ready_;
    std::deque<JobPointer> pending_;
    bool closed_ = false;
};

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

}  // namespace

std::size_t run_batch(InputSource& inputs, int jobs, const InputWork& work, const RecordSink& sink,
                      const IdleHook& idle) {
    const std::size_t workers = static_cast<std::size_t>(jobs < 1 ? 1 : jobs);
    const std::size_t window_limit = 4 * workers;
    WorkQueue queue(work);
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        threads.emplace_back([&queue] { queue.serve(); });
    }

    SeenInputs seen;
    std::deque<JobPointer> window;  // records owed, in input order
    bool inputs_done = false;
    std::size_t handed_out = 0;
    for (;;) {
        const auto room = [&] {
            const std::lock_guard lock(queue.mutex);
            return queue.in_flight < jobs;
        };
        while (!inputs_done && window.size() < window_limit && room()) {
            std::optional<InputItem> item = inputs.next();
            if (!item) {
                inputs_done = true;
                break;
            }
            if (JobPointer earlier = seen.find(item->text)) {
                window.push_back(std::move(earlier));
                continue;
            }
            auto job = std::make_shared<Job>(std::move(*item));
            seen.remember(job);
            window.push_back(job);
            queue.push(std::move(job));
        }
        if (window.empty()) {
            break;
        }
        std::unique_lock lock(queue.mutex);
        if (!window.front()->done) {
            lock.unlock();
            idle();
            lock.lock();
            queue.job_done.wait(lock, [&] {
                return window.front()->done ||
                       (!inputs_done && window.size() < window_limit && queue.in_flight < jobs);
            });
        }
        while (!window.empty() && window.front()->done) {
            const JobPointer job = std::move(window.front());
            window.pop_front();
            lock.unlock();
            sink(job->record);
            ++handed_out;
            lock.lock();
        }
    }
    queue.close();
    return handed_out;
}

}  // namespace brevora::cli
