// Exchanges made by the tasks of a transfer loop: all on the calling thread, side by side,
// over shared connections, and each with the same result a blocking exchange gives.

#include "platform/http/transfer_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/http/curl_transfer.h"
#include "tests/support/test_server.h"
#include "tests/support/watchdog.h"

namespace brevora::curl {
namespace {

using namespace std::chrono_literals;

// One round can leave tasks waiting on a socket or a time, so run_once repeats until no posted
// task is left unfinished.
void run_all(TransferLoop& loop) {
    while (loop.unfinished() > 0) {
        loop.run_once();
    }
}

// Twelve tasks each make a blocking-style exchange with a handler that holds every request for 200
// ms. The test checks that they all run on the test thread, overlap up to the loop's size, and
// reuse that many connections.
TEST(TransferLoopTest, TasksExchangeSideBySideOnTheCallingThreadOverSharedConnections) {
    const test::Watchdog watchdog("twelve exchanges in a loop", std::chrono::seconds(20));
    test::TestServer server;
    std::atomic<int> in_flight = 0;
    std::atomic<int> most_in_flight = 0;
    server.route("/slow", [&](const test::Request&, test::Connection& connection) {
        // Raises the recorded peak: compare_exchange_weak reloads most when it fails, and the loop
        // stops once the peak is at least now.
        const int now = ++in_flight;
        for (int most = most_in_flight;
             now > most && !most_in_flight.compare_exchange_weak(most, now);) {
        }
        std::this_thread::sleep_for(200ms);
        --in_flight;
        connection.respond("200 OK", {}, "done");
    });
    TransferLoop loop(4);
    // These plain vectors and the bool are written without locks because every task runs on the
    // calling thread, which all_on_caller checks.
    std::vector<long> statuses;
    std::vector<std::string> bodies;
    const auto caller = std::this_thread::get_id();
    bool all_on_caller = true;
    for (int i = 0; i < 12; ++i) {
        loop.post([&] {
            TransferRequest request;
            request.url = server.url("/slow");
            TransferResult result = perform(request);
            all_on_caller = all_on_caller && std::this_thread::get_id() == caller;
            statuses.push_back(result.status);
            const Bytes body = result.body.take_all();
            bodies.emplace_back(body.begin(), body.end());
        });
    }
    run_all(loop);

    EXPECT_TRUE(all_on_caller);
    EXPECT_EQ(statuses, std::vector<long>(12, 200));
    EXPECT_EQ(bodies, std::vector<std::string>(12, "done"));
    EXPECT_EQ(most_in_flight.load(), 4);  // as many at once as the loop has fibers
    // Four connections for twelve requests means each finished exchange hands its connection on to
    // a later task.
    EXPECT_EQ(server.connections(), 4U);
}

// A stalled reply, a refused connection and a header carrying CR LF each fail once inside a loop
// and once through a plain perform. The outcome and failure must match, and neither may be none.
TEST(TransferLoopTest, FailuresAreTheSameAsOutsideALoop) {
    // The silent server is given up on after its receive timeout in a loop too, not when
    // the loop's poll wakes by itself.
    const test::Watchdog watchdog("failures in a loop", std::chrono::seconds(20));
    test::TestServer server;
    server.route("/stall",
                 [](const test::Request&, test::Connection& connection) { connection.stall(); });
    TransferRequest silent;
    silent.url = server.url("/stall");
    silent.timeouts.receive_ms = 300;
    TransferRequest refused;
    refused.url = "http://127.0.0.1:1/";
    TransferRequest bad_header;
    bad_header.url = server.url("/");
    // The CR LF in the value would start a second header line, and the test expects this request
    // to fail.
    bad_header.headers = {{"X-Bad", "a\r\nInjected: yes"}};

    TransferLoop loop(3);
    // Results go into indexed slots because tasks can finish in an order other than the one they
    // were posted in.
    std::vector<std::pair<Outcome, TransferFailure>> in_loop(3);
    const std::vector<const TransferRequest*> requests{&silent, &refused, &bad_header};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // i is captured by value so each task keeps its own index after the posting loop moves on.
        loop.post([&, i] {
            const TransferResult result = perform(*requests[i]);
            in_loop[i] = {result.outcome, result.failure};
        });
    }
    run_all(loop);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const TransferResult outside = perform(*requests[i]);
        EXPECT_EQ(in_loop[i].first, outside.outcome) << "request " << i;
        EXPECT_EQ(in_loop[i].second, outside.failure) << "request " << i;
        EXPECT_NE(outside.failure, TransferFailure::none) << "request " << i;
    }
}

// Tasks that never exchange all finish within a single run_once, leaving nothing unfinished.
TEST(TransferLoopTest, ATaskWithoutAnExchangeEndsWithoutWaiting) {
    TransferLoop loop(2);
    int ran = 0;
    loop.post([&] { ++ran; });
    loop.post([&] { ++ran; });
    loop.run_once();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(loop.unfinished(), 0U);
}

// wait_until inside a task suspends only that task, so the fetch posted after it records first.
// The waiter resumes no earlier than 300 ms after start.
TEST(TransferLoopTest, AWaitingTaskLetsTheOthersRunAndEndsAtItsTime) {
    const test::Watchdog watchdog("a wait in a loop", std::chrono::seconds(20));
    test::TestServer server;
    server.route("/", test::TestServer::reply("200 OK", {}, "x"));
    TransferLoop loop(2);
    std::vector<std::string> order;
    const auto start = WaitClock::now();
    WaitClock::time_point woke;
    loop.post([&] {
        wait_until(start + 300ms);
        woke = WaitClock::now();
        order.push_back("waited");
    });
    loop.post([&] {
        TransferRequest request;
        request.url = server.url("/");
        order.push_back(perform(request).status == 200 ? "fetched" : "failed");
    });
    int rounds = 0;
    while (loop.unfinished() > 0) {
        loop.run_once();
        ++rounds;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"fetched", "waited"}));
    EXPECT_GE(woke, start + 300ms);
    // The poll sleeps until the time comes: a handful of rounds, not one per poll tick.
    EXPECT_LT(rounds, 10);
}

// The first task blocks on go with no deadline while the second records notifying, notifies early
// and then go, and the third waits 50 ms on a signal nobody notifies. The first then resumes to
// notified and, because a notify before a wait is kept, to kept at once; the third ends last with
// timed out.
TEST(TransferLoopTest, ASignalEndsAnotherTasksWaitAndAnEarlyOneIsKept) {
    const test::Watchdog watchdog("signals in a loop", std::chrono::seconds(20));
    TransferLoop loop(3);
    TaskSignal go;
    TaskSignal early;
    std::vector<std::string> order;
    loop.post([&] {
        order.push_back(go.wait(std::nullopt) ? "notified" : "timed out");
        order.push_back(early.wait(std::nullopt) ? "kept" : "lost");
    });
    loop.post([&] {
        order.push_back("notifying");
        early.notify();  // before anyone waits on it
        go.notify();
    });
    loop.post([&] {
        TaskSignal never;
        order.push_back(never.wait(WaitClock::now() + 50ms) ? "notified" : "timed out");
    });
    while (loop.unfinished() > 0) {
        loop.run_once();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"notifying", "notified", "kept", "timed out"}));
}

// Outside a loop, wait_until blocks the thread itself, and a signal wait with a deadline and no
// notify returns false once the deadline passes.
TEST(TransferLoopTest, OffALoopAWaitSleeps) {
    const auto start = WaitClock::now();
    wait_until(start + 100ms);
    EXPECT_GE(WaitClock::now(), start + 100ms);
    TaskSignal signal;
    EXPECT_FALSE(signal.wait(WaitClock::now() + 10ms));
}

}  // namespace
}  // namespace brevora::curl
