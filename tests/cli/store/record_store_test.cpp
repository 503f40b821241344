/*
 * Checks that a Record survives the text form the store keeps it in, and that RecordStore saves
 * and finds records and their exchanges in an SQLite file. The first test round-trips records
 * through stored_record_text and record_from_text, refuses malformed or wrongly typed text, and
 * passes over members it does not know. The fixture gives each test its own file under the
 * temporary folder and removes it, with its -wal and -shm files, before and after the test. The
 * later tests write through a store opened for writing and close it by leaving a scope. They then
 * reopen it for replay, or read the file directly through sqlite::Database, to see what was kept.
 */
#include "cli/store/record_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/store/stored_record.h"
#include "platform/sqlite/database.h"

namespace brevora::cli {
namespace {

// The whole text of the round-tripped record is compared with the original's, so any field the
// text form drops or alters shows up. The input holds a tab and the result a non-ASCII letter, so
// escaping is exercised too.
TEST(StoredRecordTest, EveryFieldComesBack) {
    Record record;
    record.input = "t.example/a\tb";
    record.result = "https://example.org/é";
    record.status = 200;
    record.last = "https://example.org/é";
    record.canonical = "https://example.org/c";
    // The second hop has an empty location and kind, so empty strings must come back as empty
    // rather than missing.
    record.hops = {{.url = "http://t.example/a",
                    .status = 301,
                    .location = "/x",
                    .method = "HEAD",
                    .attempts = 2,
                    .kind = "redirect"},
                   {.url = "https://example.org/é",
                    .status = 200,
                    .location = "",
                    .method = "GET",
                    .attempts = 1,
                    .kind = ""}};
    // An empty optional means the text was refused, so ASSERT_TRUE stops the test before *back is
    // read.
    const std::optional<Record> back = record_from_text(stored_record_text(record));
    ASSERT_TRUE(back);
    EXPECT_EQ(stored_record_text(*back), stored_record_text(record));
    EXPECT_EQ(back->hops.size(), 2U);
    EXPECT_EQ(back->hops[0].attempts, 2);
    EXPECT_FALSE(back->error);

    // A failed record sets only input and error; reading it back must leave status at its default
    // 0 and no stop.
    Record failed;
    failed.input = "x";
    failed.error = "at hop 2 (http://a/): could not connect";
    const std::optional<Record> failed_back = record_from_text(stored_record_text(failed));
    ASSERT_TRUE(failed_back);
    EXPECT_EQ(failed_back->error, failed.error);
    EXPECT_EQ(failed_back->status, 0);
    EXPECT_FALSE(failed_back->stop);

    // Where --shorteners-only stopped a chain is part of what the chain learnt.
    Record stopped;
    stopped.input = "t.example/s";
    stopped.result = "https://example.org/";
    // The stop carries the address where the chain ended and the reason, and both must come back.
    stopped.stop = ChainStop{"https://example.org/", "not a known shortener"};
    stopped.report_stop = true;  // as --shorteners-only, the one run that stops a chain
    const std::optional<Record> stopped_back = record_from_text(stored_record_text(stopped));
    ASSERT_TRUE(stopped_back);
    ASSERT_TRUE(stopped_back->stop);
    EXPECT_EQ(stopped_back->stop->address, "https://example.org/");
    EXPECT_EQ(stopped_back->stop->reason, "not a known shortener");

    // Each text must be refused: empty or unfinished text, a top value that is not an object, a
    // hop that is a number or an array, a negative status, a status written with an exponent, text
    // after the object, and a stop whose address is an object.
    for (const char* text :
         {"", "{", "[]", "null", "{\"hops\":[1]}", "{\"hops\":[[]]}", "{\"status\":-1}",
          "{\"status\":1e3}", "{\"input\":\"a\"} {}", "\"a\"", "{\"stopped\":{\"at\":{}}}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(record_from_text(text));
    }
    // Members of any shape that --flags, --clean or a later program add are passed over.
    const std::optional<Record> later = record_from_text(
        R"({"input":"a","flags":["idn"],"score":3,"more":{"x":[{"y":1.5}]},)"
        R"("hops":[{"url":"u","new":"x","details":{"port":{"port":8080}}}],"error":null})");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->input, "a");
    ASSERT_EQ(later->hops.size(), 1U);
    EXPECT_EQ(later->hops[0].url, "u");
    // The hop gave no method, so the default GET is read back; an error written as null counts as
    // no error.
    EXPECT_EQ(later->hops[0].method, "GET");
    EXPECT_FALSE(later->error);
}

class RecordStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel processes and different tests from
        // sharing a file.
        path_ = (std::filesystem::temp_directory_path() /
                 ("brevora-record-store-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
        // Leftovers of an earlier run with the same name are removed, so each test starts without
        // a store.
        remove();
    }
    void TearDown() override { remove(); }
    void remove() {
        // A database in WAL mode keeps its log and shared-memory index beside it under these
        // suffixes, so all three are removed.
        for (const char* end : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path_ + end);
        }
    }
    // On failure this records the store's words and returns null instead of asserting, so callers
    // check with ASSERT_TRUE(store).
    std::unique_ptr<RecordStore> open(RecordStore::Use use) {
        Result<std::unique_ptr<RecordStore>> opened = RecordStore::open(path_, use);
        if (!opened) {
            ADD_FAILURE() << opened.failure().words;
            return nullptr;
        }
        return std::move(*opened);
    }
    std::string path_;
};

// An empty result stands for a lookup that got no response, so it also carries an error, which is
// what makes find pass over it.
Record record_for(const std::string& input, const std::string& result, int status) {
    Record record;
    record.input = input;
    record.result = result;
    record.status = status;
    if (result.empty()) {
        record.error = "no response";
    }
    return record;
}

TEST_F(RecordStoreTest, RecordsAreFoundByKeyKindAndAge) {
    {
        std::unique_ptr<RecordStore> store = open(RecordStore::Use::write);
        ASSERT_TRUE(store);
        // The same key is saved under two kinds, and a second key gets a record that never had a
        // response.
        store->save("resolve", "http://a/", record_for("a", "http://a/1", 302), {});
        store->save("resolve -L", "http://a/", record_for("a", "http://a/2", 200), {});
        store->save("resolve", "http://down/", record_for("down", "", 0), {});
        EXPECT_TRUE(store->keep("a"));
        // The third argument is the earliest made time accepted, in milliseconds since the epoch;
        // 0 accepts a record of any age.
        const std::optional<Record> found = store->find("resolve", "http://a/", 0);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->result, "http://a/1");
        EXPECT_EQ(store->find("resolve -L", "http://a/", 0)->result, "http://a/2");
        // The kind must match the saved text exactly: "resolve --fail" finds nothing even though
        // the key has two records.
        EXPECT_FALSE(store->find("resolve --fail", "http://a/", 0));
        EXPECT_FALSE(store->find("resolve", "http://b/", 0));
        // Made just now: not before a moment from now.
        const std::int64_t later = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count() +
                                   60'000;
        // With the earliest accepted time one minute ahead of now, records made a moment ago are
        // too old.
        EXPECT_FALSE(store->find("resolve", "http://a/", later));
        // A record that never had a response is asked again.
        EXPECT_FALSE(store->find("resolve", "http://down/", 0));
        // The newest of two.
        store->save("resolve", "http://a/", record_for("a", "http://a/3", 302), {});
        // Of two records with the same key and kind, the later save is found, which matches the
        // ORDER BY id DESC the schema test plans.
        EXPECT_EQ(store->find("resolve", "http://a/", 0)->result, "http://a/3");
    }
    // Kept when the store closes, though never asked to be.
    std::unique_ptr<RecordStore> again = open(RecordStore::Use::replay);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->find("resolve", "http://a/", 0)->result, "http://a/3");
}

TEST_F(RecordStoreTest, ARecordsOwnExchangesComeBackInOrder) {
    // The first exchange has a two-byte binary body, a NUL and a 0xff byte, and a cookie jar line.
    // The second is a TLS failure with no response, and the third is a HEAD.
    const std::vector<Exchange> exchanges{
        {.method = "GET",
         .url = "http://a/",
         .request_headers = "Accept: */*\r\n",
         .status = 301,
         .response_headers = "HTTP/1.1 301 Moved\r\nLocation: /b\r\nContent-Type: x/y\r\n",
         .body = std::string("\0\xff", 2),
         .cookies = "a.example\tFALSE\t/\tFALSE\tc\t1\n"},
        {.method = "GET", .url = "http://down/", .failure = TransferFailure::tls},
        {.method = "HEAD",
         .url = "http://a/",
         .status = 200,
         .response_headers = "HTTP/1.1 200 OK\r\n"},
    };
    {
        std::unique_ptr<RecordStore> store = open(RecordStore::Use::write);
        ASSERT_TRUE(store);
        store->save("k", "http://a/", record_for("a", "http://a/b", 301), exchanges);
        // Another kind's record of the same input, and a newer one of this kind, whose
        // exchanges are the ones replayed.
        store->save("other", "http://a/", record_for("a", "", 0), {exchanges[1]});
        store->save("k", "http://a/", record_for("a", "http://a/b", 301), exchanges);
    }
    std::unique_ptr<RecordStore> store = open(RecordStore::Use::replay);
    ASSERT_TRUE(store);
    // Three exchanges come back, not six: only the newest record of kind k gives the exchanges
    // that are replayed.
    const std::vector<Exchange> kept = *store->exchanges("k", "http://a/");
    ASSERT_EQ(kept.size(), 3U);
    // Cookies are left out of this loop because their values are replaced; they are checked below.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kept[i].method, exchanges[i].method);
        EXPECT_EQ(kept[i].url, exchanges[i].url);
        EXPECT_EQ(kept[i].status, exchanges[i].status);
        EXPECT_EQ(kept[i].response_headers, exchanges[i].response_headers);
        EXPECT_EQ(kept[i].body, exchanges[i].body);
        EXPECT_EQ(kept[i].failure, exchanges[i].failure);
    }
    // The cookie's value is kept out, the state it tells apart stays.
    EXPECT_EQ(kept[0].cookies, "a.example\tFALSE\t/\tFALSE\tc\t<kept out 1>\n");
    EXPECT_EQ(store->exchanges("other", "http://a/")->size(), 1U);
    // An unknown key or an unknown kind gives an empty list rather than a failure.
    EXPECT_TRUE(store->exchanges("k", "http://b/")->empty());
    EXPECT_TRUE(store->exchanges("none", "http://a/")->empty());
    // The failure is kept by its name.
    auto database = sqlite::Database::open(path_, sqlite::OpenMode::read_only);
    ASSERT_TRUE(database);
    // Reading the file directly shows how the failure is stored, not just that it comes back
    // equal.
    auto failure = database->prepare("SELECT failure FROM exchanges WHERE failure IS NOT NULL");
    ASSERT_TRUE(failure && *failure->step());
    EXPECT_EQ(failure->text(0), "tls_failed");
}

TEST_F(RecordStoreTest, TheSchemaIsMarkedAndVersioned) {
    ASSERT_TRUE(open(RecordStore::Use::write));
    auto database = sqlite::Database::open(path_, sqlite::OpenMode::read_only);
    ASSERT_TRUE(database);
    // Opening for writing alone is enough to stamp the schema version and application id into the
    // file's header.
    EXPECT_EQ(*database->integer("PRAGMA user_version"), kStoreSchema);
    EXPECT_EQ(*database->integer("PRAGMA application_id"), kStoreApplicationId);
    auto mode = database->prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode && *mode->step());
    EXPECT_EQ(mode->text(0), "wal");
    // Repeats are found through an index.
    auto plan = database->prepare(
        "EXPLAIN QUERY PLAN SELECT record FROM records WHERE key = 'k' AND kind = 'resolve' "
        "AND made_ms >= 0 ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(plan && *plan->step());
    // Column 3 of an EXPLAIN QUERY PLAN row holds the plan's text, and it is printed when the
    // index goes unused.
    EXPECT_NE(plan->text(3).find("USING INDEX records_by_key"), std::string::npos) << plan->text(3);
}

// In replay a missing file must fail with kRefusedStore and "no such file", and the file must not
// be created, as opening for writing would create it.
TEST_F(RecordStoreTest, ReplayNeedsAStoreThatExists) {
    Result<std::unique_ptr<RecordStore>> opened =
        RecordStore::open(path_, RecordStore::Use::replay);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.failure().code, kRefusedStore);
    EXPECT_EQ(opened.failure().words, "no such file");
    EXPECT_FALSE(std::filesystem::exists(path_));
}

}  // namespace
}  // namespace brevora::cli
