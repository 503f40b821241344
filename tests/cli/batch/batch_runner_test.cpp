// The batch runner: order, repeated inputs and what is remembered of them, how far it reads
// and works ahead while output waits, and a slow input stream.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>
#include <vector>

#include "cli/batch/batch_runner.h"
#include "platform/http/curl_transfer.h"
#include "tests/support/test_server.h"
#include "tests/support/watchdog.h"

namespace brevora::cli {
namespace {

using namespace std::chrono_literals;

Record made(std::string input, std::string result, int status, std::vector<Hop> hops = {}) {
    Record record;
    record.input = std::move(input);
    record.result = std::move(result);
    record.status = status;
    record.hops = std::move(hops);
    return record;
}

// Work as the commands do it: one exchange, here with the server at `origin`.
InputWork fetching(const std::string& origin) {
    return [origin](const InputItem& item) {
        curl::TransferRequest request;
        request.url = origin + "/" + item.text;
        curl::TransferResult result = curl::perform(request);
        const Bytes body = result.body.take_all();
        return made(item.text, std::string(body.begin(), body.end()),
                    static_cast<int>(result.status));
    };
}

BatchSettings jobs(int count, bool keep_hops = true) {
    return BatchSettings{count, keep_hops};
}

// Work that makes no exchange: a record whose result is `result_bytes` of 'r' and whose
// one hop names the input, counting the calls.
InputWork instant(std::atomic<std::size_t>& calls, std::size_t result_bytes = 1) {
    return [&calls, result_bytes](const InputItem& item) {
        ++calls;
        Hop hop;
        hop.url = item.address;
        hop.status = 302;
        hop.location = "/x";
        return made(item.text, std::string(result_bytes, 'r'), 200, {hop});
    };
}

// A stream of `count` lines "l<n>\n", each padded with `pad` to `width` bytes, made as it
// is read and never held whole; counts the lines handed out.
class CountedLines : public std::streambuf {
public:
    CountedLines(std::size_t count, std::size_t width, char pad = ' ')
        : count_(count), width_(width), pad_(pad) {}
    std::size_t lines_read() const { return lines_read_.load(); }

protected:
    int_type underflow() override {
        if (next_ == count_) {
            return traits_type::eof();
        }
        line_ = "l" + std::to_string(next_++);
        line_.resize(width_ - 1, pad_);
        line_ += '\n';
        ++lines_read_;
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(line_[0]);
    }

private:
    std::size_t count_;
    std::size_t width_;
    char pad_;
    std::size_t next_ = 0;
    std::string line_;
    std::atomic<std::size_t> lines_read_ = 0;
};

// Waits until `value` has not moved for a while: the reader thread has stopped.
std::size_t settled(const std::function<std::size_t()>& value) {
    std::size_t last = value();
    for (int quiet = 0, round = 0; quiet < 5 && round < 200; ++round) {
        std::this_thread::sleep_for(50ms);
        const std::size_t now = value();
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
    return last;
}

TEST(BatchRunnerTest, RecordsComeInInputOrderWhateverFinishesFirst) {
    test::TestServer server;
    std::atomic<std::size_t> asked_before_slow_answered = 0;
    server.route("/slow", [&](const test::Request&, test::Connection& connection) {
        std::this_thread::sleep_for(300ms);
        asked_before_slow_answered = server.requests().size();
        connection.respond("200 OK", {}, "slow!");
    });
    for (const char* path : {"/a", "/b", "/c", "/d", "/e"}) {
        server.route(path, test::TestServer::reply("200 OK", {}, std::string(path + 1) + "!"));
    }
    std::istringstream lines("slow\na\nb\nc\nd\ne\n");
    InputSource inputs(lines);
    std::vector<std::string> seen;
    const std::size_t count = run_batch(
        inputs, jobs(4), fetching(server.origin()),
        [&](const Record& record) {
            seen.push_back(record.result);
            return true;
        },
        [] {});
    EXPECT_EQ(count, 6U);
    EXPECT_EQ(seen, (std::vector<std::string>{"slow!", "a!", "b!", "c!", "d!", "e!"}));
    // While /slow was held, the others went ahead beside it.
    EXPECT_EQ(asked_before_slow_answered.load(), 6U);
}

// Repeats are told by the address as requested, scheme and host in any case, a default
// port or none; each record still names its own input.
TEST(BatchRunnerTest, ARepeatedInputIsWorkedOnOnceAndKeepsItsOwnSpelling) {
    InputSource inputs(std::vector<std::string>{"a.test/x", "http://a.test/x", " A.TEST:80/x ",
                                                "HTTP://a.Test/x", "a.test/X", "a.test:8080/x",
                                                "https://a.test/x", "https://a.test:443/x"},
                       std::cin);
    std::atomic<std::size_t> calls = 0;
    std::vector<std::string> seen;
    run_batch(
        inputs, jobs(2), instant(calls),
        [&](const Record& record) {
            seen.push_back(record.input);
            return true;
        },
        [] {});
    EXPECT_EQ(calls.load(), 4U);  // a.test/x, a.test/X, :8080, https
    EXPECT_EQ(seen, (std::vector<std::string>{"a.test/x", "http://a.test/x", "A.TEST:80/x",
                                              "HTTP://a.Test/x", "a.test/X", "a.test:8080/x",
                                              "https://a.test/x", "https://a.test:443/x"}));
}

TEST(BatchRunnerTest, ARepeatKeepsItsHopsOnlyWhenTheOutputWritesThem) {
    for (const bool keep_hops : {true, false}) {
        SCOPED_TRACE(keep_hops);
        InputSource inputs(std::vector<std::string>{"a", "b", "a"}, std::cin);
        std::atomic<std::size_t> calls = 0;
        std::vector<Record> seen;
        run_batch(
            inputs, jobs(1, keep_hops), instant(calls),
            [&](const Record& record) {
                seen.push_back(record);
                return true;
            },
            [] {});
        ASSERT_EQ(seen.size(), 3U);
        EXPECT_EQ(seen[0].hops.size(), 1U);
        EXPECT_EQ(seen[2].hops.size(), keep_hops ? 1U : 0U);
        EXPECT_EQ(seen[2].result, seen[0].result);
    }
}

// Remembered records are bounded in bytes: once a quarter of the budget each has come
// through a few times over, the first input is asked again; the one just before is not.
TEST(BatchRunnerTest, ForgetsTheOldestRepeatsBeyondItsBytes) {
    const std::size_t quarter = kRememberedBytes / 4;
    InputSource inputs(std::vector<std::string>{"a", "b", "c", "d", "e", "f", "e", "a"}, std::cin);
    std::vector<std::string> worked;
    const InputWork work = [&](const InputItem& item) {
        worked.push_back(item.text);
        return made(item.text, std::string(quarter, 'r'), 200);
    };
    run_batch(
        inputs, jobs(1), work, [](const Record&) { return true; }, [] {});
    EXPECT_EQ(worked, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "a"}));
}

TEST(BatchRunnerTest, RemembersManySmallRecords) {
    std::vector<std::string> arguments;
    for (int i = 0; i < 20000; ++i) {
        arguments.push_back("a.test/" + std::to_string(i));
    }
    arguments.push_back("a.test/0");
    InputSource inputs(arguments, std::cin);
    std::atomic<std::size_t> calls = 0;
    run_batch(
        inputs, jobs(8), instant(calls), [](const Record&) { return true; }, [] {});
    EXPECT_EQ(calls.load(), 20000U);
}

TEST(BatchRunnerTest, AFalseSinkStopsTakingInputs) {
    std::vector<std::string> arguments(100, "");
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        arguments[i] = "a.test/" + std::to_string(i);
    }
    InputSource inputs(arguments, std::cin);
    std::atomic<std::size_t> calls = 0;
    const std::size_t handed = run_batch(
        inputs, jobs(2), instant(calls), [](const Record&) { return false; }, [] {});
    EXPECT_EQ(handed, 1U);
    // Only what was already in flight beside the first input was worked on; how much that
    // was depends on how far the reader had got.
    EXPECT_GE(calls.load(), 1U);
    EXPECT_LE(calls.load(), 2U);
}

TEST(BatchRunnerTest, AnInputWithAnErrorGetsAnEmptyRecordWithoutWork) {
    std::istringstream lines("a\n" + std::string(kLongestLine + 1, 'x') + "\nb\n");
    InputSource inputs(lines);
    std::atomic<std::size_t> calls = 0;
    std::vector<Record> seen;
    run_batch(
        inputs, jobs(2), instant(calls),
        [&](const Record& record) {
            seen.push_back(record);
            return true;
        },
        [] {});
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(calls.load(), 2U);
    EXPECT_TRUE(seen[1].result.empty());
    EXPECT_EQ(seen[1].error, std::string(kLineTooLong));
    EXPECT_EQ(seen[2].input, "b");
}

// While the first input hangs, the others are worked on until the records waiting behind
// it reach kWaitingRecords or kWaitingBytes, and no further.
TEST(BatchRunnerTest, WorksAheadOfASlowInputWithinItsBounds) {
    struct Row {
        const char* what;
        std::size_t result_bytes;
        std::size_t most_worked;  // while the first is held, beside it
        std::size_t others;
    };
    const std::size_t big = 1024 * 1024;
    const Row rows[] = {
        {.what = "small records: bounded by count",
         .result_bytes = 1,
         .most_worked = kWaitingRecords,
         .others = kWaitingRecords * 2},
        {.what = "big records: bounded by bytes",
         .result_bytes = big,
         .most_worked = kWaitingBytes / big + 1,
         .others = kWaitingBytes / big * 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const test::Watchdog watchdog("a batch behind a held input", std::chrono::seconds(60));
        test::TestServer server;
        std::atomic<std::size_t> calls = 0;
        std::atomic<std::size_t> worked_while_held = 0;
        server.route("/slow", [&](const test::Request&, test::Connection& connection) {
            worked_while_held = settled([&] { return calls.load(); });
            connection.respond("200 OK", {}, "slow");
        });
        const InputWork fast = instant(calls, row.result_bytes);
        const InputWork slow = fetching(server.origin());
        const InputWork work = [&](const InputItem& item) {
            return item.text == "slow" ? slow(item) : fast(item);
        };
        CountedLines counted(row.others, 16);
        std::istream rest(&counted);
        std::ostringstream first;
        first << "slow\n" << rest.rdbuf();  // reads it all: fine at this size
        std::istringstream lines(first.str());
        InputSource inputs(lines);
        std::size_t handed = 0;
        run_batch(
            inputs, jobs(8), work,
            [&](const Record&) {
                ++handed;
                return true;
            },
            [] {});
        EXPECT_EQ(handed, row.others + 1);
        EXPECT_GE(worked_while_held.load(), std::min<std::size_t>(row.most_worked, 8) - 1);
        EXPECT_LE(worked_while_held.load(), row.most_worked + 8);
    }
}

// While the sink is blocked, the reader stops after 4 x jobs inputs or kReadAheadBytes of
// them, whichever comes first.
TEST(BatchRunnerTest, ReadsABoundedWayAheadWhileOutputIsBlocked) {
    struct Row {
        const char* what;
        int jobs;
        std::size_t width;
        std::size_t most_read;
        std::size_t lines;
    };
    const std::size_t wide = 60 * 1024;
    const Row rows[] = {
        {.what = "short lines: bounded by count",
         .jobs = 2,
         .width = 16,
         .most_read = 2 + 4 * 2 + 2,
         .lines = 20000},
        {.what = "long lines: bounded by bytes",
         .jobs = 16,
         .width = wide,
         .most_read = 16 + kReadAheadBytes / wide + 2,
         .lines = 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const test::Watchdog watchdog("a batch with its output blocked", std::chrono::seconds(60));
        CountedLines counted(row.lines, row.width, 'p');
        std::istream lines(&counted);
        InputSource inputs(lines);
        std::atomic<std::size_t> calls = 0;
        std::size_t read_while_blocked = 0;
        run_batch(
            inputs, jobs(row.jobs), instant(calls),
            [&](const Record&) {
                if (read_while_blocked == 0) {
                    read_while_blocked = settled([&] { return counted.lines_read(); });
                }
                return true;
            },
            [] {});
        EXPECT_LE(read_while_blocked, row.most_read);
        EXPECT_EQ(counted.lines_read(), row.lines);
    }
}

// A stream that hands out its first line and then holds the rest back until released, as
// a person typing links one by one does.
class HeldLines : public std::streambuf {
public:
    HeldLines(std::string first, std::string rest)
        : first_(std::move(first)), rest_(std::move(rest)) {
        setg(first_.data(), first_.data(), first_.data() + first_.size());
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        released_signal_.notify_all();
    }

protected:
    int_type underflow() override {
        if (gptr() == first_.data() + first_.size() && !on_rest_) {
            std::unique_lock lock(mutex_);
            released_signal_.wait(lock, [&] { return released_; });
            on_rest_ = true;
            setg(rest_.data(), rest_.data(), rest_.data() + rest_.size());
            return rest_.empty() ? traits_type::eof() : traits_type::to_int_type(rest_[0]);
        }
        return traits_type::eof();
    }

private:
    std::string first_;
    std::string rest_;
    std::mutex mutex_;
    std::condition_variable released_signal_;
    bool released_ = false;
    bool on_rest_ = false;
};

TEST(BatchRunnerTest, ARecordGoesOutWhileTheNextInputIsStillAwaited) {
    const test::Watchdog watchdog("a batch over a held input stream", std::chrono::seconds(20));
    test::TestServer server;
    server.route("*", test::TestServer::reply("200 OK", {}, "ok"));
    HeldLines held("first\n", "second\n");
    std::istream lines(&held);
    InputSource inputs(lines);
    std::vector<std::string> seen;
    run_batch(
        inputs, jobs(4), fetching(server.origin()),
        [&](const Record& record) {
            seen.push_back(record.input);
            if (record.input == "first") {
                held.release();  // only now does the next line come
            }
            return true;
        },
        [] {});
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace brevora::cli
