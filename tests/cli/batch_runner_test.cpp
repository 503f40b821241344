// The batch runner: order, repeated inputs, and how far it reads ahead.

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "cli/batch_runner.h"

namespace brevora::cli {
namespace {

TEST(BatchRunnerTest, RecordsComeInInputOrderWhateverFinishesFirst) {
    std::istringstream lines("slow\na\nb\nc\nd\ne\n");
    InputSource inputs(lines);
    std::vector<std::string> seen;
    const auto work = [](const InputItem& item) {
        if (item.text == "slow") {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return Record{item.text, item.text + "!", 0, {}, {}};
    };
    const std::size_t count = run_batch(
        inputs, 4, work, [&](const Record& record) { seen.push_back(record.result); }, [] {});
    EXPECT_EQ(count, 6U);
    EXPECT_EQ(seen, (std::vector<std::string>{"slow!", "a!", "b!", "c!", "d!", "e!"}));
}

TEST(BatchRunnerTest, ARepeatedInputIsWorkedOnOnce) {
    InputSource inputs(std::vector<std::string>{"a", "b", "a", " a ", "b"});
    std::atomic<int> calls = 0;
    std::vector<std::string> seen;
    const auto work = [&](const InputItem& item) {
        ++calls;
        return Record{item.text, item.text + std::to_string(calls.load()), 0, {}, {}};
    };
    run_batch(
        inputs, 2, work, [&](const Record& record) { seen.push_back(record.input); }, [] {});
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "a", "a", "b"}));
}

// While the first input hangs, reading stops once 4 x jobs records wait behind it.
TEST(BatchRunnerTest, ReadsNoFurtherAheadThanItsWindow) {
    std::ostringstream text;
    for (int i = 0; i < 100; ++i) {
        text << "link" << i << "\n";
    }
    std::istringstream lines(text.str());
    InputSource inputs(lines);
    std::atomic<bool> release = false;
    std::atomic<int> started = 0;
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release = true;
    });
    int started_when_first_done = -1;
    const auto work = [&](const InputItem& item) {
        ++started;
        while (item.text == "link0" && !release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Record{item.text, "x", 0, {}, {}};
    };
    run_batch(
        inputs, 2, work,
        [&](const Record&) {
            if (started_when_first_done < 0) {
                started_when_first_done = started.load();
            }
        },
        [] {});
    opener.join();
    EXPECT_EQ(started_when_first_done, 8);
}

}  // namespace
}  // namespace brevora::cli
