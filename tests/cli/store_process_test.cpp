// The real brevora-cli with --store: a rerun asks nothing, a killed run finishes where it
// stopped, a store replays offline, and a file that is not a store is left alone.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlite/database.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

using namespace std::chrono_literals;

// Generous: a bound on a hang, never on speed.
constexpr auto kPatience = 20s;

std::string file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A folder of its own for each test, removed after it.
class StoreProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("brevora-store-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // The one integer a query of the store answers, read as a person's sqlite3 would.
    std::int64_t query(const std::string& store, const std::string& sql) const {
        auto database = sqlite::Database::open(store, sqlite::OpenMode::read_write);
        EXPECT_TRUE(database) << database.failure().words;
        if (!database) {
            return -1;
        }
        database->wait_for_locks(5s);
        auto value = database->integer(sql);
        EXPECT_TRUE(value) << value.failure().words;
        return value ? *value : -1;
    }

    // Every text a query of the store answers, in its order.
    std::vector<std::string> texts(const std::string& store, const std::string& sql) const {
        std::vector<std::string> rows;
        auto database = sqlite::Database::open(store, sqlite::OpenMode::read_only);
        EXPECT_TRUE(database) << database.failure().words;
        if (!database) {
            return rows;
        }
        auto query = database->prepare(sql);
        EXPECT_TRUE(query) << query.failure().words;
        for (auto row = query->step(); row && *row; row = query->step()) {
            rows.push_back(query->text(0));
        }
        return rows;
    }

private:
    std::filesystem::path folder_;
};

// /r/<n> redirects to /p/<n>, a page; /gone/<n> ends at a 404. Requests are counted per
// path.
class CountingLinks {
public:
    explicit CountingLinks(TestServer& server, std::chrono::milliseconds pause = 0ms) {
        server.route("*", [this, pause](const Request& request, Connection& connection) {
            count(request.path);
            std::this_thread::sleep_for(pause);
            if (request.path.starts_with("/r/")) {
                connection.respond("302 Found", "Location: /p/" + request.path.substr(3) + "\r\n");
            } else if (request.path.starts_with("/gone/")) {
                connection.respond("404 Not Found", "Content-Type: text/plain\r\n", "gone");
            } else {
                connection.respond("200 OK", "Content-Type: text/html\r\n", "<p>page</p>");
            }
        });
    }
    std::size_t total() const {
        const std::lock_guard lock(mutex_);
        std::size_t sum = 0;
        for (const auto& [path, n] : counts_) {
            sum += n;
        }
        return sum;
    }
    std::map<std::string, std::size_t> counts() const {
        const std::lock_guard lock(mutex_);
        return counts_;
    }

private:
    void count(const std::string& path) {
        const std::lock_guard lock(mutex_);
        ++counts_[path];
    }
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> counts_;
};

std::vector<std::string> links(const TestServer& server, std::size_t n) {
    std::vector<std::string> list;
    for (std::size_t i = 0; i < n; ++i) {
        list.push_back(server.url((i % 5 == 4 ? "/gone/" : "/r/") + std::to_string(i)));
    }
    return list;
}

std::vector<std::string> joined(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(StoreProcessTest, ASecondRunAsksNothingAndPrintsTheSameBytes) {
    TestServer server;
    CountingLinks counting(server);
    const std::vector<std::string> inputs = links(server, 20);
    for (const std::vector<std::string>& format :
         {std::vector<std::string>{}, {"--json"}, {"--tsv", "--status"}}) {
        const std::string store = path("s" + std::to_string(format.size()) + ".db");
        const auto arguments = joined(joined({"resolve", "-L", "--store", store}, format), inputs);
        const CliRun first = run_cli(arguments);
        ASSERT_EQ(first.status, 0) << first.err;
        const std::size_t asked = counting.total();
        EXPECT_GT(asked, 0U);
        const CliRun second = run_cli(arguments);
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(second.out, first.out);
        EXPECT_EQ(counting.total(), asked) << "the second run made requests";
        EXPECT_EQ(query(store, "SELECT count(*) FROM records"), 20);
        // Two hops for a redirect, one for a page that is gone.
        EXPECT_EQ(query(store, "SELECT count(*) FROM exchanges"), 16 * 2 + 4);
    }
}

TEST_F(StoreProcessTest, ARecordOfAnotherKindOfRunIsNoAnswer) {
    TestServer server;
    CountingLinks counting(server);
    const std::string store = path("s.db");
    const std::string link = server.url("/r/1");
    ASSERT_EQ(run_cli({"resolve", "--store", store, link}).status, 0);
    EXPECT_EQ(counting.total(), 1U);
    const CliRun followed = run_cli({"resolve", "-L", "--store", store, link});
    EXPECT_EQ(followed.out, server.url("/p/1") + "\n");
    EXPECT_EQ(counting.total(), 3U);
}

// Rules that only read a record apply to a kept one as to a new one, without a request;
// one that changes what is asked (-I) makes the run of another kind.
TEST_F(StoreProcessTest, ReadingRulesApplyToAKeptRecordWithoutARequest) {
    TestServer server;
    CountingLinks counting(server);
    const std::string store = path("s.db");
    const std::string link = server.url("/p/1?utm_source=x&id=2");
    const CliRun first = run_cli({"resolve", "-L", "--store", store, link});
    EXPECT_EQ(first.out, link + "\n");
    EXPECT_EQ(counting.total(), 1U);
    const CliRun cleaned = run_cli({"resolve", "-L", "--clean", "--store", store, link});
    EXPECT_EQ(cleaned.out, server.url("/p/1?id=2") + "\n");
    EXPECT_EQ(cleaned.status, 0) << cleaned.err;
    EXPECT_EQ(counting.total(), 1U) << "a kept record was asked again";
    ASSERT_EQ(run_cli({"resolve", "-L", "-I", "--store", store, link}).status, 0);
    EXPECT_EQ(counting.total(), 2U);
}

TEST_F(StoreProcessTest, RefreshAsksAgainAndKeepsBoth) {
    TestServer server;
    CountingLinks counting(server);
    const std::string store = path("s.db");
    const auto inputs = links(server, 4);
    ASSERT_EQ(run_cli(joined({"resolve", "--store", store}, inputs)).status, 0);
    const CliRun refreshed = run_cli(joined({"resolve", "--store", store, "--refresh"}, inputs));
    EXPECT_EQ(refreshed.status, 0) << refreshed.err;
    EXPECT_EQ(counting.total(), 8U);
    EXPECT_EQ(query(store, "SELECT count(*) FROM records"), 8);
    EXPECT_EQ(query(store, "SELECT count(*) FROM exchanges"), 8);
}

TEST_F(StoreProcessTest, MaxAgeAsksAgainOnlyForOlderRecords) {
    TestServer server;
    CountingLinks counting(server);
    const std::string store = path("s.db");
    const std::string link = server.url("/r/1");
    ASSERT_EQ(run_cli({"resolve", "--store", store, link}).status, 0);
    // Two hours older than it is.
    query(store, "UPDATE records SET made_ms = made_ms - 7200000 RETURNING 0");
    struct Row {
        std::string max_age;
        std::size_t asked;
    };
    for (const Row& row : {Row{"3h", 1}, Row{"10800", 1}, Row{"119m", 2}, Row{"1h", 2}}) {
        SCOPED_TRACE(row.max_age);
        const std::size_t before = counting.total();
        const CliRun run = run_cli({"resolve", "--store", store, "--max-age", row.max_age, link});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, server.url("/p/1") + "\n");
        EXPECT_EQ(counting.total() - before, row.asked - 1);
        if (row.asked == 2) {
            // The fresh record stands for the next row; make it old again.
            query(store, "UPDATE records SET made_ms = made_ms - 7200000 RETURNING 0");
        }
    }
}

TEST_F(StoreProcessTest, StoreOptionsNeedEachOtherRight) {
    const std::string store = path("s.db");
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Row> rows{
        {{"--offline"}, "--offline needs --store"},
        {{"--refresh"}, "--refresh needs --store"},
        {{"--max-age", "1h"}, "--max-age needs --store"},
        {{"--store", store, "--refresh", "--max-age", "1h"}, "--refresh cannot be used with"},
        {{"--store", store, "--offline", "--refresh"}, "--offline cannot be used with"},
        {{"--store", store, "--max-age", "0"}, "not a duration"},
        {{"--store", store, "--max-age", "5y"}, "not a duration"},
        {{"--store", store, "--max-age", "-5"}, "not a duration"},
        {{"--wait", "1"}, "--wait needs --store"},
        {{"--store-bodies", "1K"}, "--store-bodies needs --store"},
        {{"--store", store, "--wait", "86401"}, "--wait: 86401 is not a whole number from 0 to"},
        {{"--store", store, "--wait", "-1"}, "--wait: -1 is not a whole number from 0 to"},
        {{"--store", store, "--store-bodies", "65537"}, "not a size from 1 to 64K"},
        {{"--store", store, "--store-bodies", "0"}, "not a size from 1 to 64K"},
        {{"--store", store, "--store-bodies", "1M"}, "not a size from 1 to 64K"},
        {{"--store", store, "--store-bodies", "64KiB"}, "not a size from 1 to 64K"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const CliRun run = run_cli(joined(joined({"resolve"}, row.arguments), {"t.example/a"}));
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(store));
}

TEST_F(StoreProcessTest, OfflineReplaysWithTheServerGoneAndAppliesNewRules) {
    const std::string store = path("s.db");
    std::vector<std::string> inputs;
    std::string online;
    std::string unknown;
    {
        TestServer server;
        CountingLinks counting(server);
        inputs = links(server, 10);
        const CliRun run = run_cli(joined({"resolve", "-L", "--json", "--store", store}, inputs));
        ASSERT_EQ(run.status, 0) << run.err;
        online = run.out;
        unknown = server.url("/r/never");
    }
    const auto offline = joined({"resolve", "-L", "--json", "--store", store, "--offline"}, inputs);
    const CliRun replayed = run_cli(offline);
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, online);
    // A rule that only reads a record applies to a kept one: the signals of the chain.
    const CliRun flagged =
        run_cli({"resolve", "-L", "--flags", "--store", store, "--offline", inputs[0]});
    EXPECT_EQ(flagged.status, 0) << flagged.err;
    EXPECT_EQ(flagged.out.rfind(inputs[0].substr(0, inputs[0].find("/r/")) + "/p/0 [", 0), 0U)
        << flagged.out;
    // One that shapes a record (--fail) makes a run of another kind, with no record kept.
    const CliRun failing =
        run_cli({"resolve", "-L", "--fail", "--store", store, "--offline", inputs[4]});
    EXPECT_EQ(failing.status, 1);
    EXPECT_NE(failing.err.find(inputs[4] + ": not in the store"), std::string::npos) << failing.err;
    const CliRun missing = run_cli({"resolve", "-L", "--store", store, "--offline", unknown});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(unknown + ": not in the store"), std::string::npos) << missing.err;
    // Nothing was added by replaying.
    EXPECT_EQ(query(store, "SELECT count(*) FROM records"), 10);
}

TEST_F(StoreProcessTest, AFileThatIsNoStoreIsRefusedUntouched) {
    TestServer server;
    CountingLinks counting(server);
    const std::string good = path("good.db");
    ASSERT_EQ(run_cli(joined({"resolve", "-L", "--store", good}, links(server, 30))).status, 0);
    // Whole: a checkpoint brought every page home.
    const std::string store_bytes = file_bytes(good);
    ASSERT_GT(store_bytes.size(), 4096U * 3);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    };
    const auto other_database = [&] {
        auto database =
            sqlite::Database::open(path("other.db"), sqlite::OpenMode::read_write_create);
        EXPECT_TRUE(database->execute("CREATE TABLE records (id INTEGER PRIMARY KEY)"));
        return path("other.db");
    };
    const auto newer = [&] {
        const std::string copy = write("newer.db", store_bytes);
        auto database = sqlite::Database::open(copy, sqlite::OpenMode::read_write);
        EXPECT_TRUE(database->execute("PRAGMA user_version=3"));
        return copy;
    };
    std::string corrupted = store_bytes;
    for (std::size_t i = 4096; i < corrupted.size(); i += 7) {
        corrupted[i] = static_cast<char>(corrupted[i] ^ 0x5a);
    }
    struct Row {
        std::string file;
        std::string reason;
    };
    const std::vector<Row> rows{
        {write("text.txt", "https://t.example/a\nhttps://t.example/b\n"), "not an SQLite database"},
        {write("short.txt", "SQLite"), "not an SQLite database"},
        {other_database(), "another SQLite database"},
        {write("truncated.db", store_bytes.substr(0, store_bytes.size() - 4096)), "damaged"},
        {write("corrupted.db", corrupted), "damaged"},
        {newer(), "newer Brevora store (schema 3)"},
    };
    const std::size_t asked = counting.total();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string before = file_bytes(row.file);
        for (const std::vector<std::string>& mode :
             {std::vector<std::string>{}, {"--offline"}, {"--refresh"}}) {
            const CliRun run = run_cli(
                joined({"resolve", "--store", row.file}, joined(mode, {server.url("/r/1")})));
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find("--store " + row.file + ": "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(row.reason), std::string::npos) << run.err;
            EXPECT_EQ(file_bytes(row.file), before);
            for (const char* end : {"-wal", "-shm", "-journal"}) {
                EXPECT_FALSE(std::filesystem::exists(row.file + end)) << end;
            }
        }
    }
    EXPECT_EQ(counting.total(), asked);
}

// A run that would write a store another run writes waits --wait, then gives up with a
// status of its own; an offline run reads beside the writer.
TEST_F(StoreProcessTest, ASecondWriterOfTheSameStoreWaitsThenIsBusy) {
    TestServer server;
    std::atomic<bool> release = false;
    std::atomic<bool> held = false;
    server.route("/hold", [&](const Request&, Connection& connection) {
        held = true;
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!release && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
        }
        connection.respond("200 OK");
    });
    server.route("/other", TestServer::reply("200 OK"));
    const std::string store = path("s.db");
    ASSERT_EQ(run_cli({"resolve", "-L", "--store", store, server.url("/other")}).status, 0);
    ChildProcess first({cli_program(), "resolve", "-L", "--store", store, server.url("/hold")});
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!held && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(held);
    const auto started = std::chrono::steady_clock::now();
    const CliRun busy =
        run_cli({"resolve", "-L", "--store", store, "--wait", "0", server.url("/other")});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms) << "waited for nothing";
    EXPECT_EQ(busy.status, 5);
    EXPECT_EQ(busy.out, "");
    EXPECT_EQ(busy.err,
              "brevora-cli: --store " + store + ": store in use by another run (waited 0 s)\n");
    const CliRun offline =
        run_cli({"resolve", "-L", "--store", store, "--offline", server.url("/other")});
    EXPECT_EQ(offline.status, 0) << offline.err;
    EXPECT_EQ(offline.out, server.url("/other") + "\n");
    // One that waits long enough finishes after the first.
    ChildProcess waiting(
        {cli_program(), "resolve", "-L", "--store", store, "--wait", "20", server.url("/other")});
    release = true;
    const CliRun done = first.finish();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, server.url("/hold") + "\n");
    const CliRun waited = waiting.finish();
    EXPECT_EQ(waited.status, 0) << waited.err;
    EXPECT_EQ(waited.out, server.url("/other") + "\n");
}

// Killed with SIGKILL once the store holds so many records, then run again to the end: the
// output of the last run is the uninterrupted run's, and no input was asked for more than
// once more than the inputs in flight at a kill.
TEST_F(StoreProcessTest, AKilledRunFinishesWhereItStopped) {
    TestServer server;
    CountingLinks counting(server, 5ms);
    constexpr std::size_t kInputs = 60;
    constexpr int kJobs = 4;
    std::string input_text;
    for (const std::string& link : links(server, kInputs)) {
        input_text += link + "\n";
    }
    const auto arguments = std::vector<std::string>{"resolve", "-L", "-j", std::to_string(kJobs)};
    const CliRun uninterrupted = run_cli(arguments, input_text);
    ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.err;
    const std::map<std::string, std::size_t> once = counting.counts();

    const std::string store = path("s.db");
    const auto stored = joined(arguments, {"--store", store});
    int kills = 0;
    for (const std::int64_t at : {1, 15, 40}) {
        ChildProcess run(joined({cli_program()}, stored));
        run.write_input(input_text);
        run.close_input();
        const auto end = std::chrono::steady_clock::now() + kPatience;
        std::int64_t records = 0;
        while (records < at && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(1ms);
            if (std::filesystem::exists(store)) {
                auto database = sqlite::Database::open(store, sqlite::OpenMode::read_only);
                auto count = database ? database->integer("SELECT count(*) FROM records")
                                      : Result<std::int64_t>(Failure{});
                records = count ? *count : 0;
            }
        }
        if (records < at) {
            const CliRun stopped = run.finish();
            FAIL() << records << " records; " << stopped.err;
        }
        ++kills;
    }  // each run is killed as it goes
    const CliRun last = run_cli(stored, input_text);
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(last.out, uninterrupted.out);
    std::size_t again = 0;
    for (const auto& [where, n] : counting.counts()) {
        const std::size_t before = once.at(where);
        ASSERT_GE(n, 2 * before) << where;
        again += n - 2 * before;
    }
    // Each killed run had at most kJobs inputs in flight, each of at most two requests.
    EXPECT_LE(again, static_cast<std::size_t>(kills * kJobs * 2));
    EXPECT_EQ(query(store, "SELECT count(DISTINCT key) FROM records"),
              static_cast<std::int64_t>(kInputs));
}

// The store's file may grow no further: the run fails with the reason once a record cannot
// be kept, after the records kept before it, and a rerun finishes the batch.
TEST_F(StoreProcessTest, AFullDiskFailsTheRunAfterTheKeptRecords) {
    TestServer server;
    CountingLinks counting(server);
    std::string input_text;
    std::string expected;
    for (std::size_t i = 0; i < 400; ++i) {
        input_text += server.url("/r/" + std::to_string(i) + "?" + std::string(300, 'q')) + "\n";
        expected += server.url("/p/" + std::to_string(i)) + "\n";
    }
    const std::string store = path("s.db");
    const std::string limited = "ulimit -f 512; trap '' XFSZ; exec \"$0\" \"$@\"";
    const CliRun full = [&] {
        ChildProcess run({"/bin/bash", "-c", limited, cli_program(), "resolve", "-L", "-j", "1",
                          "--store", store});
        run.write_input(input_text);
        return run.finish();
    }();
    EXPECT_EQ(full.status, 4) << full.err;
    EXPECT_NE(full.err.find("--store " + store + ": cannot keep the record of "), std::string::npos)
        << full.err;
    const std::vector<std::string> printed = lines_of(full.out);
    ASSERT_GT(printed.size(), 10U);
    ASSERT_LT(printed.size(), 400U);
    EXPECT_EQ(full.out, expected.substr(0, full.out.size()));
    EXPECT_GE(query(store, "SELECT count(*) FROM records"),
              static_cast<std::int64_t>(printed.size()));
    const CliRun rerun = run_cli({"resolve", "-L", "--store", store}, input_text);
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(rerun.out, expected);
}

}  // namespace
}  // namespace brevora::test

namespace brevora::test {
namespace {

// /c sets a cookie and sends its client back to itself, then answers with the cookie;
// /busy answers 503 with Retry-After: 0 once, then a page; /h/<n> redirects to /h/<n-1>
// until /h/0, a page. Requests are counted.
class KeptChains {
public:
    explicit KeptChains(TestServer& server, std::string cookie = "sid=1") {
        server.route("*", [this, cookie](const Request& request, Connection& connection) {
            const std::size_t asked = count(request.path);
            if (request.path == "/c") {
                if (request.header("Cookie").value_or("").find(cookie) == std::string::npos) {
                    connection.respond("302 Found",
                                       "Set-Cookie: " + cookie + "; Path=/\r\nLocation: /c\r\n");
                } else {
                    connection.respond("200 OK", "Content-Type: text/html\r\n", "<p>in</p>");
                }
            } else if (request.path == "/busy" && asked == 1) {
                connection.respond("503 Service Unavailable", "Retry-After: 0\r\n");
            } else if (request.path.starts_with("/h/") && request.path != "/h/0") {
                const int n = std::stoi(request.path.substr(3));
                connection.respond("302 Found", "Location: /h/" + std::to_string(n - 1) + "\r\n");
            } else {
                connection.respond("200 OK", "Content-Type: text/html\r\n", "<p>page</p>");
            }
        });
    }
    std::size_t total() const {
        const std::lock_guard lock(mutex_);
        return total_;
    }

private:
    std::size_t count(const std::string& path) {
        const std::lock_guard lock(mutex_);
        ++total_;
        return ++counts_[path];
    }
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> counts_;
    std::size_t total_ = 0;
};

// Offline prints the kept record byte for byte: its retries and cookie hops replayed in
// their order, with no wait, though the run would wait between requests to one host.
TEST_F(StoreProcessTest, OfflinePrintsTheKeptRecordWithoutWaiting) {
    const std::string store = path("s.db");
    std::vector<std::string> inputs;
    std::string online;
    {
        TestServer server;
        KeptChains chains(server);
        inputs = {server.url("/c"), server.url("/busy"), server.url("/h/4"), server.url("/gone")};
        const CliRun run = run_cli(joined({"resolve", "-L", "--json", "--store", store}, inputs));
        ASSERT_EQ(run.status, 0) << run.err;
        online = run.out;
        ASSERT_EQ(chains.total(), 2U + 2U + 5U + 1U);
    }
    EXPECT_NE(online.find(R"("attempts":2)"), std::string::npos) << "not retried: " << online;
    // At --rate 0.5 the 5 hops of /h/4 would wait 8 s in all, past --max-time.
    const CliRun replayed = run_cli(joined({"resolve", "-L", "--json", "--store", store,
                                            "--offline", "--rate", "0.5", "--max-time", "1"},
                                           inputs));
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, online);
}

// A hop the input's own time cut short is kept as such: offline, the record ends as the
// deadline ended it, not in the words of the request's own timeout.
TEST_F(StoreProcessTest, AHopCutByMaxTimeReplaysAsTheDeadlineEndedIt) {
    const std::string store = path("s.db");
    std::string link;
    std::string online;
    {
        TestServer server;
        server.route("*", [](const Request& request, Connection& connection) {
            std::this_thread::sleep_for(400ms);
            connection.respond("302 Found", "Location: " + request.path + "x\r\n");
        });
        link = server.url("/");
        const CliRun run =
            run_cli({"resolve", "-L", "--json", "--max-time", "0.7", "--store", store, link});
        EXPECT_EQ(run.status, 1);
        online = run.out;
        ASSERT_NE(online.find("): timed out after 0.7 s"), std::string::npos) << online;
    }
    const CliRun replayed = run_cli(
        {"resolve", "-L", "--json", "--max-time", "0.7", "--store", store, "--offline", link});
    EXPECT_EQ(replayed.status, 1);
    EXPECT_EQ(replayed.out, online);
}

// A hop the input's time ran out before (here waiting for its host's next turn) was never
// asked: the record names it without listing it, and the store keeps where it stopped, so
// the replay ends there too instead of asking for an exchange that was never made.
TEST_F(StoreProcessTest, AHopNeverAskedInTimeReplaysAsTheRunEndedIt) {
    const std::string store = path("s.db");
    std::string link;
    std::string online;
    {
        TestServer server;
        server.route("/r", [&](const Request&, Connection& connection) {
            connection.respond("302 Found", "Location: /p\r\n");
        });
        link = server.url("/r");
        // One request a second to the host: the second hop's turn comes after the deadline.
        const CliRun run = run_cli({"resolve", "-L", "--json", "--rate", "1", "--max-time", "0.5",
                                    "--store", store, link});
        EXPECT_EQ(run.status, 1);
        online = run.out;
        const auto record = nlohmann::json::parse(online, nullptr, false);
        ASSERT_FALSE(record.is_discarded()) << online;
        EXPECT_EQ(record["error"], "at hop 2 (" + server.url("/p") + "): timed out after 0.5 s");
        EXPECT_EQ(record["hops"].size(), 1U);
    }
    EXPECT_EQ(query(store,
                    "SELECT count(*) FROM exchanges WHERE failure = 'stopped_by_max_time' "
                    "AND request_headers = ''"),
              1);
    const CliRun replayed = run_cli({"resolve", "-L", "--json", "--rate", "1", "--max-time", "0.5",
                                     "--store", store, "--offline", link});
    EXPECT_EQ(replayed.status, 1);
    EXPECT_EQ(replayed.out, online);
}

// An offline run answers from the record of its own kind: another kind's exchanges of the
// same address are not its answers, wherever they would lead.
TEST_F(StoreProcessTest, OfflineAnswersFromTheRecordOfItsOwnKindOnly) {
    TestServer server;
    CountingLinks counting(server);
    const std::string store = path("s.db");
    const std::string link = server.url("/r/1");
    const CliRun plain = run_cli({"resolve", "--store", store, link});
    ASSERT_EQ(plain.out, server.url("/p/1") + "\n");
    const CliRun none = run_cli({"resolve", "-L", "--store", store, "--offline", link});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "brevora-cli: " + link + ": not in the store\n");
    const CliRun followed = run_cli({"resolve", "-L", "--json", "--store", store, link});
    ASSERT_EQ(followed.status, 0) << followed.err;
    const std::size_t asked = counting.total();
    EXPECT_EQ(run_cli({"resolve", "-L", "--json", "--store", store, "--offline", link}).out,
              followed.out);
    EXPECT_EQ(run_cli({"resolve", "--store", store, "--offline", link}).out, plain.out);
    EXPECT_EQ(counting.total(), asked);
}

// Cookie values, sent and set, and Authorization values reach no byte of the store, and a
// cookie hop still replays.
TEST_F(StoreProcessTest, NoSecretReachesTheDisk) {
    const std::string secret = "s3cr3t-" + std::to_string(::getpid()) + "-planted";
    TestServer server;
    KeptChains chains(server, "sid=" + secret);
    const std::string store = path("s.db");
    const std::vector<std::string> run{"resolve",
                                       "-L",
                                       "--json",
                                       "-H",
                                       "Cookie: given=" + secret,
                                       "-H",
                                       "Authorization: Bearer " + secret,
                                       "-H",
                                       "Proxy-Authorization: Basic " + secret,
                                       "--store",
                                       store,
                                       server.url("/c")};
    const CliRun online = run_cli(run);
    ASSERT_EQ(online.status, 0) << online.err;
    ASSERT_EQ(chains.total(), 2U);
    for (const char* end : {"", "-wal"}) {
        SCOPED_TRACE(end);
        EXPECT_EQ(file_bytes(store + end).find(secret), std::string::npos);
    }
    EXPECT_NE(texts(store, "SELECT response_headers FROM exchanges ORDER BY id")[0].find(
                  "\r\nSet-Cookie: sid=<kept out>; Path=/\r\n"),
              std::string::npos);
    EXPECT_NE(texts(store, "SELECT request_headers FROM exchanges")[0].find(
                  "Authorization: <kept out>\r\n"),
              std::string::npos);
    EXPECT_EQ(run_cli(joined(run, {"--offline"})).out, online.out);
    EXPECT_EQ(chains.total(), 2U);
}

// What a store keeps of a record is the line --json prints for it, null for null and in
// the same order, whatever the format of the run that kept it.
TEST_F(StoreProcessTest, TheKeptRecordIsTheJsonLine) {
    TestServer server;
    CountingLinks counting(server);
    const std::string store = path("s.db");
    const std::vector<std::string> inputs{server.url("/r/1?utm_source=x"), server.url("/gone/2"),
                                          "http://127.0.0.1:1/refused", "ftp://t.example/"};
    const CliRun run = run_cli(
        joined({"resolve", "-L", "--json", "--flags", "--clean", "--store", store}, inputs));
    EXPECT_EQ(run.status, 1) << run.err;
    // Kept as they finished, printed in input order.
    std::vector<std::string> kept = texts(store, "SELECT record FROM records ORDER BY input");
    std::vector<std::string> printed = lines_of(run.out);
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(kept, printed);
    EXPECT_NE(run.out.find(R"("canonical":null)"), std::string::npos);
    // A run in another format keeps the same line.
    const std::string plain = path("plain.db");
    ASSERT_EQ(
        run_cli(joined({"resolve", "-L", "--flags", "--clean", "--store", plain}, inputs)).status,
        1);
    EXPECT_EQ(texts(plain, "SELECT record FROM records ORDER BY input"), kept);
}

// Every option that shapes a record makes a kind of run of its own, and no two sets of
// options share one: each run here asks again and keeps a record of a new kind. Files
// count by their content, not their path.
TEST_F(StoreProcessTest, KindsOfRunsNeverShareRecords) {
    TestServer server;
    CountingLinks counting(server);
    const std::string store = path("s.db");
    const std::string rules = path("rules.json");
    const std::string shorteners = path("shorteners.txt");
    const auto file = [](const std::string& name, const std::string& text) {
        return [name, text] { std::ofstream(name, std::ios::binary) << text; };
    };
    struct Row {
        std::vector<std::string> options;
        std::function<void()> before = [] {};
    };
    const std::vector<Row> rows{
        {{}},
        {{"-L"}},
        {{"-L", "--max-hops", "5"}},
        {{"--raw"}},
        {{"--fail"}},
        {{"-A", "a", "-H", "b: c"}},
        {{"-A", "a' -H 'b: c"}},
        {{"-A", ""}},
        {{"-H", "X-A: 1"}},
        {{"-H", "X-A: 2"}},
        {{"-H", "X-A: 1", "-H", "X-B: 1"}},
        {{"-H", "X-B: 1", "-H", "X-A: 1"}},
        {{"-H", "X-A:"}},
        {{"-H", "Authorization: x"}},
        {{"-H", "Authorization: x", "--location-trusted"}},
        {{"-I"}},
        {{"-L", "--no-script"}},
        {{"-L", "--canonical"}},
        {{"-L", "--clean-hops"}},
        {{"-L", "--clean-hops", "--rules", rules}, file(rules, R"({"providers":{}})")},
        {{"-L", "--clean-hops", "--rules", rules}, file(rules, R"({"providers": {}})")},
        {{"-L", "--shorteners-only", "--shorteners", shorteners}, file(shorteners, "127.0.0.1\n")},
        {{"-L", "--shorteners-only", "--shorteners", shorteners},
         file(shorteners, "127.0.0.1\nt.example\n")},
    };
    std::int64_t records = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.options));
        row.before();
        const CliRun run = run_cli(
            joined(joined({"resolve", "--store", store}, row.options), {server.url("/r/1")}));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(query(store, "SELECT count(*) FROM records"), ++records)
            << "answered from another kind's record";
    }
    EXPECT_EQ(query(store, "SELECT count(DISTINCT kind) FROM records"),
              static_cast<std::int64_t>(rows.size()));
}

// A store written at schema 1 (by the program of that schema, see
// fixtures/make_schema_1_store.py) is brought to schema 2 by the first run that writes it,
// and reads the same: what its runs printed is printed again from it, offline too. Its
// failures become names, and its credentials are kept out, in no byte of the file.
TEST_F(StoreProcessTest, ASchemaOneStoreReadsTheSameAfterMigration) {
    const std::string fixtures = BREVORA_STORE_FIXTURES;
    const std::string store = path("schema-1.db");
    std::filesystem::copy_file(fixtures + "/schema-1.db", store);
    const std::string base = "http://127.0.0.1:38917";
    const std::vector<std::string> inputs{base + "/r/1",  base + "/r/2",
                                          base + "/gone", base + "/c",
                                          base + "/busy", "http://127.0.0.1:1/refused"};
    const std::vector<std::string> follow{"resolve",
                                          "-L",
                                          "--json",
                                          "-H",
                                          "Authorization: Bearer SCHEMA1SECRET",
                                          "-H",
                                          "Cookie: given=SCHEMA1SECRET",
                                          "--store",
                                          store};
    // Read as it is until a run writes it.
    EXPECT_EQ(lines_of(run_cli({"store", "info", store}).out).at(0), "schema\t1");
    const CliRun early = run_cli(joined(joined(follow, {"--offline"}), inputs));
    EXPECT_EQ(early.status, 2);
    EXPECT_NE(early.err.find("a store of schema 1, which --offline cannot bring to schema 2"),
              std::string::npos)
        << early.err;
    // Nothing answers on the fixture's port: a link asked again would fail. Only the
    // refused one, which had no response, is.
    const std::string printed = file_bytes(fixtures + "/schema-1-follow.jsonl");
    const CliRun online = run_cli(joined(follow, inputs));
    EXPECT_EQ(online.status, 1) << online.err;
    EXPECT_EQ(online.out, printed);
    EXPECT_EQ(query(store, "PRAGMA user_version"), 2);
    EXPECT_EQ(run_cli(joined(joined(follow, {"--offline"}), inputs)).out, printed);
    EXPECT_EQ(run_cli({"resolve", "--store", store, "--offline", base + "/r/1", base + "/r/3"}).out,
              file_bytes(fixtures + "/schema-1-plain.txt"));
    EXPECT_EQ(texts(store, "SELECT DISTINCT failure FROM exchanges WHERE failure IS NOT NULL"),
              std::vector<std::string>{"connect_failed"});
    for (const char* end : {"", "-wal"}) {
        SCOPED_TRACE(end);
        EXPECT_EQ(file_bytes(store + end).find("SCHEMA1SECRET"), std::string::npos);
    }
}

}  // namespace
}  // namespace brevora::test
