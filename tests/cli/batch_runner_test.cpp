// The batch runner: order, repeated inputs, how far it reads ahead, and a slow input stream.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

#include "cli/batch_runner.h"
#include "platform/http/curl_transfer.h"
#include "tests/support/test_server.h"
#include "tests/support/watchdog.h"

namespace brevora::cli {
namespace {

using namespace std::chrono_literals;

// Work as the commands do it: one exchange, here with the server at `origin`.
InputWork fetching(const std::string& origin) {
    return [origin](const InputItem& item) {
        curl::TransferRequest request;
        request.url = origin + "/" + item.text;
        curl::TransferResult result = curl::perform(request);
        const Bytes body = result.body.take_all();
        // The two empty braces leave the record's last two fields at their defaults. Only input,
        // result and status are filled in here.
        return Record{item.text,
                      std::string(body.begin(), body.end()),
                      static_cast<int>(result.status),
                      {},
                      {}};
    };
}

// There are four jobs and six inputs, and the first is held 300 ms. The other five are fetched
// while it waits, yet the emit callback still receives "slow!" first. So a finished record waits
// until every record before it has gone out.
TEST(BatchRunnerTest, RecordsComeInInputOrderWhateverFinishesFirst) {
    test::TestServer server;
    std::atomic<std::size_t> asked_before_slow_answered = 0;
    server.route("/slow", [&](const test::Request&, test::Connection& connection) {
        std::this_thread::sleep_for(300ms);
        // This is read after the sleep, so it counts every request the server has had, /slow's own
        // included. A value of 6 means a to e had all been asked before /slow answered.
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
        inputs, 4, fetching(server.origin()),
        [&](const Record& record) { seen.push_back(record.result); }, [] {});
    EXPECT_EQ(count, 6U);
    EXPECT_EQ(seen, (std::vector<std::string>{"slow!", "a!", "b!", "c!", "d!", "e!"}));
    // While /slow was held, the others went ahead beside it.
    EXPECT_EQ(asked_before_slow_answered.load(), 6U);
}

// " a " with its spaces is taken as the same input as "a", so five inputs make only two calls.
// Each input still gets its own record, in input order, carrying the trimmed text.
TEST(BatchRunnerTest, ARepeatedInputIsWorkedOnOnce) {
    InputSource inputs(std::vector<std::string>{"a", "b", "a", " a ", "b"});
    int calls = 0;
    std::vector<std::string> seen;
    const auto work = [&](const InputItem& item) {
        ++calls;
        // The result carries the running call count, e.g. "a1" then "b2", so a record can be
        // traced to the one call that made it.
        return Record{item.text, item.text + std::to_string(calls), 0, {}, {}};
    };
    run_batch(
        inputs, 2, work, [&](const Record& record) { seen.push_back(record.input); }, [] {});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "a", "a", "b"}));
}

// While the first input hangs, no further input is taken once 4 x jobs records wait behind it.
TEST(BatchRunnerTest, ReadsNoFurtherAheadThanItsWindow) {
    test::TestServer server;
    server.route("/link0", [](const test::Request&, test::Connection& connection) {
        std::this_thread::sleep_for(500ms);
        connection.respond("200 OK", {}, "x");
    });
    server.route("*", test::TestServer::reply("200 OK", {}, "x"));
    std::ostringstream text;
    for (int i = 0; i < 100; ++i) {
        text << "link" << i << "\n";
    }
    std::istringstream lines(text.str());
    InputSource inputs(lines);
    // Zero means "not yet set". Records go out in input order, so the first emitted record is
    // link0's, and only the request count at that moment is kept.
    std::size_t requested_when_first_done = 0;
    run_batch(
        inputs, 2, fetching(server.origin()),
        [&](const Record&) {
            if (requested_when_first_done == 0) {
                requested_when_first_done = server.requests().size();
            }
        },
        [] {});
    // 8 = 4 × 2 jobs: link0 plus the seven inputs read behind it while it was held. Once it is
    // out, the rest follow, and all 100 are asked.
    EXPECT_EQ(requested_when_first_done, 8U);
    EXPECT_EQ(server.requests().size(), 100U);
}

// A stream that hands out its first line and then holds the rest back until released, as
// a person typing links one by one does.
class HeldLines : public std::streambuf {
public:
    HeldLines(std::string first, std::string rest)
        : first_(std::move(first)), rest_(std::move(rest)) {
        // The get area starts over the first line only, so reads see that line at once and reach
        // underflow only when it runs out.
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
        // This blocks only at the end of the first line, and only once. It waits for release, then
        // points the get area at rest_ and returns rest_'s first byte without consuming it, as
        // underflow must. Any later underflow means the end of the stream, and so does an empty
        // rest_.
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
    // mutex_ guards released_, which release sets from the emitting callback while underflow waits
    // on the reading side. on_rest_ is touched only by underflow.
    std::mutex mutex_;
    std::condition_variable released_signal_;
    bool released_ = false;
    bool on_rest_ = false;
};

// If run_batch held the first record back until it had read more input, release would never be
// called and the run would hang. The watchdog's 20 s bound is there for that case.
TEST(BatchRunnerTest, ARecordGoesOutWhileTheNextInputIsStillAwaited) {
    const test::Watchdog watchdog("a batch over a held input stream", std::chrono::seconds(20));
    test::TestServer server;
    server.route("*", test::TestServer::reply("200 OK", {}, "ok"));
    HeldLines held("first\n", "second\n");
    std::istream lines(&held);
    InputSource inputs(lines);
    std::vector<std::string> seen;
    run_batch(
        inputs, 4, fetching(server.origin()),
        [&](const Record& record) {
            seen.push_back(record.input);
            // A record's input is the line without its newline, so "first" matches the held
            // stream's "first\n".
            if (record.input == "first") {
                held.release();  // only now does the next line come
            }
        },
        [] {});
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace brevora::cli
