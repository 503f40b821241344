#include "cli/batch/batch_runner.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/http/transfer_loop.h"

namespace brevora::cli {
namespace {

// What an input costs beside its text: the map and queue entries, the record's members.
constexpr std::size_t kEntryBytes = 256;
constexpr std::size_t kHopBytes = 64;

std::size_t record_bytes(const Record& record) {
    std::size_t bytes = kEntryBytes + record.input.size() + record.result.size() +
                        (record.error ? record.error->size() : 0) + record.last.size() +
                        record.canonical.size();
    for (const Hop& hop : record.hops) {
        bytes +=
            kHopBytes + hop.url.size() + hop.location.size() + hop.method.size() + hop.kind.size();
    }
    return bytes;
}

struct Job {
    explicit Job(InputItem input) : item(std::move(input)) {}
    InputItem item;
    Record record;  // written by its task before `done` is set
    bool done = false;
    bool remembered = false;
    std::size_t charged = 0;  // bytes counted against the remembered inputs
};
using JobPointer = std::shared_ptr<Job>;

// The inputs seen so far and their jobs, within kRememberedBytes, the oldest forgotten
// first. A job is remembered from its start, so that a repeat arriving while it runs waits
// for it rather than asking again.
class SeenInputs {
public:
    // The job of an input seen before with the same key, or nothing: then `job` is
    // remembered. One lookup for both, as nearly every input of a batch is new.
    JobPointer remember(const JobPointer& job) {
        const auto [found, added] = jobs_.try_emplace(job->item.key, job);
        if (!added) {
            return found->second;
        }
        job->remembered = true;
        job->charged = kEntryBytes + 2 * job->item.key.size();
        bytes_ += job->charged;
        order_.push_back(job);
        forget_oldest();
        return nullptr;
    }

    // After its record was first handed out: keeps only what a repeat is written from.
    void settle(Job& job, bool keep_hops) {
        if (!job.remembered) {
            return;
        }
        if (!keep_hops) {
            std::vector<Hop>().swap(job.record.hops);
        }
        const std::size_t bytes = record_bytes(job.record) + 2 * job.item.key.size();
        bytes_ = bytes_ - job.charged + bytes;
        job.charged = bytes;
        if (bytes > kRememberedBytes) {
            forget(job);
        }
        forget_oldest();
    }

private:
    void forget(Job& job) {
        jobs_.erase(job.item.key);
        bytes_ -= job.charged;
        job.remembered = false;
    }
    void forget_oldest() {
        while (bytes_ > kRememberedBytes && !order_.empty()) {
            const JobPointer oldest = std::move(order_.front());
            order_.pop_front();
            if (oldest->remembered) {
                forget(*oldest);
            }
        }
    }

    // Keyed by a view of the job's own key: a job is kept alive by its entry, and its key
    // never changes once it is remembered.
    std::unordered_map<std::string_view, JobPointer> jobs_;
    std::deque<JobPointer> order_;  // a forgotten one is dropped when it comes up
    std::size_t bytes_ = 0;
};

std::size_t item_bytes(const InputItem& item) {
    // A reading holds its href and its parts, which together are no longer than the href.
    return sizeof(InputItem) + item.text.size() + item.address.size() + item.key.size() +
           item.error.size() + (item.read ? 2 * item.read->href.size() : 0);
}

// Inputs read ahead on a thread of their own: waiting for a slow stream (a terminal, a
// pipe fed by hand) must not hold up the exchanges under way or the records they finish.
// The batch takes what has been read a burst at a time, so the two threads share a lock
// once per burst rather than once per input; each input's job is made here too, off the
// batch's thread. Read and not yet begun stays within `capacity` inputs and
// kReadAheadBytes: half of each for the reader, half for the burst the batch holds. The
// reader goes on once half of its share has been taken.
class InputReader {
public:
    InputReader(InputSource& inputs, std::size_t capacity, std::function<void()> arrived)
        : inputs_(inputs),
          capacity_(std::max<std::size_t>(capacity / 2, 1)),
          arrived_(std::move(arrived)) {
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

    // The job of the next input read, or nothing when none is waiting yet: then the next
    // one read (or the end of the inputs) wakes the batch.
    JobPointer take() {
        if (burst_.empty()) {
            const std::lock_guard lock(mutex_);
            if (ready_.empty()) {
                wanted_ = true;
                return nullptr;
            }
            burst_.swap(ready_);
            bytes_ = 0;
            room_.notify_one();
        }
        JobPointer job = std::move(burst_.front());
        burst_.pop_front();
        return job;
    }

    // Every input has been read and taken.
    bool exhausted() const {
        const std::lock_guard lock(mutex_);
        return done_ && ready_.empty() && burst_.empty();
    }

private:
    bool full() const { return ready_.size() >= capacity_ || bytes_ >= kReadAheadBytes / 2; }
    bool may_read_on() const {
        return ready_.size() <= capacity_ / 2 && bytes_ <= kReadAheadBytes / 4;
    }

    void read() {
        std::unique_lock lock(mutex_);
        while (!done_) {
            room_.wait(lock, [&] { return stopping_ || may_read_on(); });
            while (!stopping_ && !done_ && !full()) {
                lock.unlock();
                std::optional<InputItem> item = inputs_.next();
                lock.lock();
                if (item) {
                    bytes_ += item_bytes(*item);
                    ready_.push_back(std::make_shared<Job>(std::move(*item)));
                } else {
                    done_ = true;
                }
                // Judged now, not before the read: the batch may have asked for more while
                // this thread waited for the line. Only a batch that found nothing can be
                // waiting, and only it is woken: a wake-up costs the loop a round.
                if (wanted_) {
                    wanted_ = false;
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
    const std::size_t capacity_;  // inputs the reader holds at most
    const std::function<void()> arrived_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::deque<JobPointer> ready_;
    std::size_t bytes_ = 0;  // of ready_
    bool done_ = false;
    bool stopping_ = false;
    bool wanted_ = false;           // the batch found nothing to take since the last wake-up
    std::deque<JobPointer> burst_;  // taken by the batch, on its thread only
    std::jthread thread_;           // last: joined before the members it uses go
};

// A record owed, in input order: the job, and the input as this occurrence spelled it.
struct Owed {
    JobPointer job;
    std::string input;
    bool first = true;  // the job's own input, not a repeat
};

}  // namespace

std::size_t run_batch(InputSource& inputs, const BatchSettings& settings, const InputWork& work,
                      const RecordSink& sink, const IdleHook& idle) {
    const std::size_t workers = static_cast<std::size_t>(settings.jobs < 1 ? 1 : settings.jobs);
    const std::size_t most_tasks =
        std::max(workers, static_cast<std::size_t>(std::max(settings.extra.most, 0)));
    // Whether another input may start now.
    const auto room = [&](std::size_t under_way) {
        return under_way < workers ||
               (under_way < most_tasks && settings.extra.room && settings.extra.room(under_way));
    };
    curl::TransferLoop loop(most_tasks);
    InputReader reader(inputs, 4 * workers, [&loop] { loop.wake(); });

    SeenInputs seen;
    std::deque<Owed> records_owed;
    std::size_t waiting_bytes = 0;  // of the records owed that are finished
    std::size_t handed_out = 0;
    bool stopped = false;
    bool unflushed = false;  // records handed out since the last idle call
    auto last_idle = std::chrono::steady_clock::now();
    const auto call_idle = [&] {
        idle();
        unflushed = false;
        last_idle = std::chrono::steady_clock::now();
    };
    for (;;) {
        // Records first: a stopped sink takes no further input, and room made in the
        // records owed is taken up before the loop waits.
        bool handed = false;
        while (!stopped && !records_owed.empty() && records_owed.front().job->done) {
            Owed owed = std::move(records_owed.front());
            records_owed.pop_front();
            Job& job = *owed.job;
            const std::size_t repeat_bytes = kEntryBytes + owed.input.size();
            bool more = true;
            if (owed.input == job.record.input) {
                more = sink(job.record);
            } else {
                Record repeat = job.record;
                repeat.input = std::move(owed.input);
                more = sink(repeat);
            }
            if (owed.first) {
                waiting_bytes -= record_bytes(job.record);
                seen.settle(job, settings.keep_hops);
            } else {
                waiting_bytes -= repeat_bytes;
            }
            ++handed_out;
            handed = true;
            stopped = !more;
        }
        if (handed) {
            unflushed = true;
            if (std::chrono::steady_clock::now() - last_idle >= kIdleEvery) {
                call_idle();
            }
        }
        while (!stopped && room(loop.unfinished()) && records_owed.size() < kWaitingRecords &&
               waiting_bytes < kWaitingBytes) {
            JobPointer job = reader.take();
            if (!job) {
                break;
            }
            if (!job->item.error.empty()) {
                job->record.input = job->item.text;
                job->record.error = job->item.error;
                job->done = true;
                waiting_bytes += record_bytes(job->record);
                records_owed.push_back({job, job->item.text, true});
                continue;
            }
            if (JobPointer earlier = seen.remember(job)) {
                waiting_bytes += kEntryBytes + job->item.text.size();
                records_owed.push_back({std::move(earlier), std::move(job->item.text), false});
                continue;
            }
            records_owed.push_back({job, job->item.text, true});
            loop.post([&work, &waiting_bytes, job] {
                job->record = work(job->item);
                // What a repeat is told by is the key; the reading was for the work.
                job->item.read.reset();
                job->done = true;
                waiting_bytes += record_bytes(job->record);
            });
        }
        if (loop.unfinished() == 0 && (stopped || (records_owed.empty() && reader.exhausted()))) {
            return handed_out;
        }
        // A record that needs no work (a repeat of a finished input, an input with an
        // error) goes out without waiting for anything.
        if (!stopped && !records_owed.empty() && records_owed.front().job->done) {
            continue;
        }
        loop.run_once([&] {
            if (unflushed) {
                call_idle();
            }
        });
    }
}

}  // namespace brevora::cli
