// The real brevora-cli opening a --store: what SQLite can read is read (a WAL left by a full
// disk or a cut checkpoint included), what cannot be written is refused before a request,
// --offline and `store info` read without writing, and bodies are kept up to a size.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlite/database.h"
#include "tests/cli/cli_process.h"
#include "tests/support/skip.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kPatience = 20s;  // a bound on a hang, never on speed

// Reads a whole file byte for byte, so a store can be compared before and after a run.
std::string file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// head is taken by value and extended, so argument lists can be built from literals.
std::vector<std::string> joined(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets an empty folder of its own and a local server whose handler counts every request
// in asked_. That count shows whether a run asked nothing, or only one link.
class StoreOpeningTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("brevora-opening-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // /r/<n> redirects to /p/<n>; /body/<n> answers n bytes; /hold answers once
        // `release_` is set.
        server_.route("*", [this](const Request& request, Connection& connection) {
            ++asked_;
            if (request.path.starts_with("/r/")) {
                // The number after /r/ is carried into the redirect target, so batch can predict
                // each link's final address.
                connection.respond("302 Found", "Location: /p/" + request.path.substr(3) + "\r\n");
                return;
            }
            if (request.path.starts_with("/body/")) {
                const std::size_t size = std::stoul(request.path.substr(6));
                connection.respond("200 OK", "Content-Type: text/plain\r\n",
                                   std::string(size, 'b'));
                return;
            }
            if (request.path.starts_with("/hold")) {
                // held_ tells the test the request has arrived. The wait ends at kPatience even if
                // release_ is never set, so the handler cannot hang.
                held_ = true;
                const auto end = std::chrono::steady_clock::now() + kPatience;
                while (!release_ && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(5ms);
                }
            }
            connection.respond("200 OK", "Content-Type: text/html\r\n", "<p>page</p>");
        });
    }
    // A mounted small disk is unmounted first, and owner permissions taken away by a test are
    // given back, so the folder can be removed.
    void TearDown() override {
        if (mounted_) {
            ::umount(folder_.c_str());
        }
        for (const auto& entry : fs::directory_iterator(folder_)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
        fs::remove_all(folder_);
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    // Opens the store read-only and reads one integer. After a recorded failure it gives -1, so
    // the caller's comparison fails as well.
    std::int64_t query(const std::string& store, const std::string& sql) const {
        auto database = sqlite::Database::open(store, sqlite::OpenMode::read_only);
        auto value = database ? database->integer(sql) : Result<std::int64_t>(database.failure());
        EXPECT_TRUE(value) << value.failure().words;
        return value ? *value : -1;
    }
    // n redirecting links (`tail` added to each) and the output of a run over them.
    std::pair<std::string, std::string> batch(std::size_t n, const std::string& tail = {}) const {
        std::string input;
        std::string output;
        for (std::size_t i = 0; i < n; ++i) {
            // Only the input gets the tail; the expected output is the bare /p/<i> each link
            // redirects to.
            input += server_.url("/r/" + std::to_string(i) + tail) + "\n";
            output += server_.url("/p/" + std::to_string(i)) + "\n";
        }
        return {input, output};
    }
    // The program as a user who is not root, when the test runs as root: access checks
    // mean nothing to root.
    static std::vector<std::string> as_user(const std::vector<std::string>& arguments) {
        if (::geteuid() != 0) {
            return joined({cli_program()}, arguments);
        }
        return joined(
            {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", cli_program()},
            arguments);
    }
    // Only under root, the file is handed to the uid the program then runs as, so its permission
    // bits decide access.
    static void give_to_user(const std::string& file) {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0) << file;
        }
    }

    fs::path folder_;
    TestServer server_;
    // These three are atomic because the handler and the test body use them from different
    // threads: the test waits on held_ while the server answers.
    std::atomic<int> asked_ = 0;
    std::atomic<bool> held_ = false;
    std::atomic<bool> release_ = false;
    bool mounted_ = false;
};

// A disk that filled while the batch ran: the rerun, once there is room, opens the store
// (its WAL recovered) and finishes the batch.
TEST_F(StoreOpeningTest, AStoreLeftByAFullDiskOpensAndFinishes) {
    // A 192k tmpfs over the test folder, so the store fills it partway through the batch; mounting
    // needs root, hence the skip.
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=192k") != 0) {
        BREVORA_SKIP() << "cannot mount a small disk (needs root): " << std::strerror(errno);
    }
    mounted_ = true;
    // 400 links, each with a 300-byte query, are enough records to fill the small disk.
    const auto [input, expected] = batch(400, "?" + std::string(300, 'q'));
    const std::string store = path("s.db");
    const auto arguments = std::vector<std::string>{"resolve", "-L", "-j", "1", "--store", store};
    const CliRun full = run_cli(arguments, input);
    // The run must stop with status 4 after printing some results, and what it printed must be the
    // start of the expected output, in order.
    ASSERT_EQ(full.status, 4) << full.err;
    ASSERT_GT(full.out.size(), 0U);
    EXPECT_EQ(full.out, expected.substr(0, full.out.size()));
    // Remounting at 16m keeps the files and gives room for the rerun.
    ASSERT_EQ(::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, "size=16m"), 0);
    const CliRun rerun = run_cli(arguments, input);
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(rerun.out, expected);
    // 400 distinct keys means every link of the batch ended up recorded once.
    EXPECT_EQ(query(store, "SELECT count(DISTINCT key) FROM records"), 400);
}

// kill -9 during a checkpoint: the checkpoint writes page 1 first, so the file's header
// counts pages that are still only in the WAL. Made so here: a run killed with its records
// in the WAL, then page 1 copied from the WAL into the file.
TEST_F(StoreOpeningTest, AStoreLeftByACutCheckpointOpensAndFinishes) {
    // With -j 1 the ten links resolve in order before /hold is asked, so their records are written
    // while the request hangs.
    auto [input, expected] = batch(10);
    input += server_.url("/hold") + "\n";
    expected += server_.url("/hold") + "\n";
    const std::string store = path("s.db");
    const auto arguments = std::vector<std::string>{"resolve", "-L", "-j", "1", "--store", store};
    {
        ChildProcess killed(joined({cli_program()}, arguments));
        killed.write_input(input);
        killed.close_input();
        // Ten lines read means ten links are resolved; the loop then waits until the server has
        // the /hold request.
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(killed.read_line(kPatience)) << i;
        }
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!held_ && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(held_);
    }  // killed
    // A WAL starts with a 32-byte header whose page size is big-endian at offset 8. Each frame is
    // a 24-byte header, page number first, followed by one page.
    const std::string wal = file_bytes(store + "-wal");
    ASSERT_GT(wal.size(), 32U);
    const auto number = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(wal[at])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(wal[at + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(wal[at + 2])) << 8 |
               static_cast<unsigned char>(wal[at + 3]);
    };
    const std::size_t page = number(8);
    std::string first_page;
    // The loop keeps overwriting, so the last frame for page 1 wins, the newest copy of that page.
    for (std::size_t frame = 32; frame + 24 + page <= wal.size(); frame += 24 + page) {
        if (number(frame) == 1) {
            first_page = wal.substr(frame + 24, page);
        }
    }
    ASSERT_EQ(first_page.size(), page);
    {
        // Only the first page of the file is overwritten; the rest stays as the killed run left
        // it.
        std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
        file.write(first_page.data(), static_cast<std::streamsize>(first_page.size()));
    }
    std::size_t counted = 0;  // the header's page count, big-endian at offset 28
    for (std::size_t at = 28; at < 32; ++at) {
        counted = counted << 8 | static_cast<unsigned char>(first_page[at]);
    }
    ASSERT_LT(fs::file_size(store), counted * page) << "the header counts no page the WAL holds";
    // Setting release_ lets the rerun's request for /hold be answered at once.
    release_ = true;
    const int before = asked_;
    const CliRun rerun = run_cli(arguments, input);
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(rerun.out, expected);
    EXPECT_EQ(asked_ - before, 1) << "only the held link is asked again";
}

// A store the user cannot write is refused before a request, and nothing is made beside
// it; --offline and `store info` read it all the same.
TEST_F(StoreOpeningTest, AStoreThatCannotBeWrittenIsRefusedAndReadOffline) {
    const auto [input, expected] = batch(3);
    struct Row {
        std::string name;
        bool folder_writable;
        bool file_writable;
        std::string reason;
    };
    // A file at 0444 cannot be written; a folder at 0555 cannot take the -wal and -shm files a
    // WAL-mode database makes beside it.
    const std::vector<Row> rows{
        {.name = "file",
         .folder_writable = true,
         .file_writable = false,
         .reason = "--store FILE: cannot be written: Permission denied"},
        {.name = "folder",
         .folder_writable = false,
         .file_writable = true,
         .reason = "--store FILE: its folder cannot be written: Permission denied"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = folder_ / row.name;
        fs::create_directories(folder);
        const std::string store = (folder / "s.db").string();
        // The store is first made by the test's own user with three records. Only s.db remains
        // after the run, with no -wal or -shm left behind.
        ASSERT_EQ(run_cli({"resolve", "-L", "--store", store}, input).status, 0);
        ASSERT_EQ(names_in(folder), std::vector<std::string>{"s.db"});
        give_to_user(folder.string());
        give_to_user(store);
        fs::permissions(store, row.file_writable ? fs::perms(0644) : fs::perms(0444));
        fs::permissions(folder, row.folder_writable ? fs::perms(0755) : fs::perms(0555));
        // The file's bytes and the request count are taken now, to show that none of the three
        // runs below changes either.
        const std::string bytes = file_bytes(store);
        const int before = asked_;
        // The writing run is given a fourth, new link. Status 2, no output and an unchanged asked_
        // show it was refused before any request.
        ChildProcess writing(as_user({"resolve", "-L", "--store", store}));
        writing.write_input(input + server_.url("/r/new") + "\n");
        const CliRun refused = writing.finish();
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, "");
        std::string reason = row.reason;
        reason.replace(reason.find("FILE"), 4, store);
        EXPECT_EQ(refused.err, "brevora-cli: " + reason + "\n");
        // --offline replays the three stored links from the read-only store.
        ChildProcess offline(as_user({"resolve", "-L", "--store", store, "--offline"}));
        offline.write_input(input);
        const CliRun replayed = offline.finish();
        EXPECT_EQ(replayed.status, 0) << replayed.err;
        EXPECT_EQ(replayed.out, expected);
        const CliRun info = ChildProcess(as_user({"store", "info", store})).finish();
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("records\t3\n"), std::string::npos) << info.out;
        EXPECT_EQ(asked_, before);
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"s.db"});
        EXPECT_EQ(file_bytes(store), bytes);
    }
    // No store is made in a folder that cannot hold one.
    const std::string absent = (folder_ / "folder" / "new.db").string();
    const CliRun refused =
        ChildProcess(as_user({"resolve", "--store", absent, "x.example"})).finish();
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(fs::exists(absent));
}

// The longest body kept is the limit itself: one byte more is cut, none keeps none.
TEST_F(StoreOpeningTest, StoreBodiesKeepsAtMostTheLimit) {
    struct Row {
        std::string limit;  // nothing: the default
        std::size_t body;
        std::int64_t kept;  // -1: no body kept
    };
    // 100 keeps a 100-byte body whole and cuts 101 bytes to 100. 1K and 1k both mean 1024. none
    // stores no body, so length is null and coalesce gives -1. With no flag, 65536 bytes are kept
    // whole, as with 64K.
    const std::vector<Row> rows{
        {"100", 100, 100}, {"100", 101, 100},  {"1K", 1025, 1024},    {"1k", 1024, 1024},
        {"none", 10, -1},  {"", 65536, 65536}, {"64K", 65536, 65536},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.limit + " " + std::to_string(row.body));
        // Each row gets its own store, and /body/ answers without a redirect, so the query sees
        // one exchange.
        const std::string store = path("s" + std::to_string(i) + ".db");
        std::vector<std::string> arguments{"resolve", "-L", "--store", store};
        if (!row.limit.empty()) {
            arguments = joined(arguments, {"--store-bodies", row.limit});
        }
        const CliRun run =
            run_cli(joined(arguments, {server_.url("/body/" + std::to_string(row.body))}));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(query(store, "SELECT coalesce(length(body), -1) FROM exchanges"), row.kept);
    }
}

TEST_F(StoreOpeningTest, StoreInfoTellsWhatAStoreHolds) {
    const std::string store = path("s.db");
    const auto [input, expected] = batch(3);
    // Three links with -L make three records of two exchanges each. One link without -L stops at
    // its redirect: one record, one exchange. That gives the four records and seven exchanges
    // below.
    ASSERT_EQ(run_cli({"resolve", "-L", "--store", store}, input).status, 0);
    ASSERT_EQ(run_cli({"resolve", "--store", store, server_.url("/r/9")}).status, 0);
    // The size is taken before info runs; comparing it afterwards shows info wrote nothing.
    const std::string size = std::to_string(fs::file_size(store));
    const CliRun text = run_cli({"store", "info", store});
    EXPECT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> lines = lines_of(text.out);
    ASSERT_EQ(lines.size(), 8U) << text.out;
    EXPECT_EQ(lines[0], "schema\t2");
    EXPECT_EQ(lines[1], "records\t4");
    // The -L kind is written with the --max-hops 20 it got by default, and it is listed first,
    // with the most records.
    EXPECT_EQ(lines[2], std::string("kind\t3\t") + R"([["resolve"],["-L"],["--max-hops",20]])");
    EXPECT_EQ(lines[3], std::string("kind\t1\t") + R"([["resolve"]])");
    EXPECT_EQ(lines[4], "exchanges\t7");
    // Only the leading digits of a year are checked, as the times depend on when the test runs.
    EXPECT_TRUE(lines[5].starts_with("oldest\t20")) << lines[5];
    EXPECT_TRUE(lines[6].starts_with("newest\t20")) << lines[6];
    EXPECT_EQ(lines[7], "size\t" + size);
    const CliRun json = run_cli({"store", "info", "--json", store});
    EXPECT_EQ(json.status, 0) << json.err;
    const nlohmann::json facts = nlohmann::json::parse(json.out);
    EXPECT_EQ(facts["schema"], 2);
    EXPECT_EQ(facts["records"], 4);
    EXPECT_EQ(facts["kinds"][0]["records"], 3);
    EXPECT_EQ(facts["exchanges"], 7);
    // Times in the JSON form have a fixed length of 24 characters and compare in time order as
    // plain strings.
    EXPECT_EQ(facts["oldest"].get<std::string>().size(), 24U) << json.out;
    EXPECT_LE(facts["oldest"].get<std::string>(), facts["newest"].get<std::string>());
    EXPECT_EQ(std::to_string(facts["size"].get<std::uintmax_t>()), size);
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"s.db"}) << "info made a file";
    // A plain text file is refused with status 2, and the message tells that it is not an SQLite
    // database.
    std::ofstream(path("text.txt")) << "not a store\n";
    const CliRun refused = run_cli({"store", "info", path("text.txt")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "brevora-cli: " + path("text.txt") +
                               ": not a Brevora store (not an SQLite database)\n");
}

}  // namespace
}  // namespace brevora::test
