/*
 * Checks the SQLite wrapper on real files: statements, failures returned as values with SQLite's
 * message and code, immutable reads, transactions, busy and full errors, and separate file locks.
 * Each test gets its own directory under the system temp folder, named by the run's random seed
 * and the test name, cleared in SetUp and removed in TearDown, so files never carry over between
 * tests. Helpers build paths inside it and open databases that may be created.
 */
#include "platform/sqlite/database.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sqlite/file_lock.h"

namespace brevora::sqlite {
namespace {

using namespace std::chrono_literals;

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ =
            std::filesystem::temp_directory_path() /
            ("brevora-sqlite-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything a previous run with the same seed and test name left behind.
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }
    std::string path(const std::string& name) const { return (directory_ / name).string(); }

    // Opens or creates the file read-write and records SQLite's words as a test failure when the
    // open does not succeed.
    Database created(const std::string& name) {
        Result<Database> database = Database::open(path(name), OpenMode::read_write_create);
        EXPECT_TRUE(database) << database.failure().words;
        return std::move(*database);
    }

private:
    std::filesystem::path directory_;
};

// bind calls chain and run executes; text on a BLOB column returns all four bytes including the
// embedded NUL, a NULL blob reads as empty text, and step yields true per row and false once rows
// end.
TEST_F(DatabaseTest, StatementsBindStepAndReadEveryKind) {
    Database database = created("a.db");
    ASSERT_TRUE(database.execute("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB)"));
    Result<Statement> insert = database.prepare("INSERT INTO t VALUES (?, ?, ?, ?)");
    ASSERT_TRUE(insert);
    const std::string blob("a\0b\xff", 4);
    ASSERT_TRUE(
        insert->bind(1, std::int64_t{1} << 40).bind(2, 2.5).bind(3, "é").bind_blob(4, blob).run());
    ASSERT_TRUE(insert->bind(1, std::int64_t{7}).bind_null(2).bind(3, "").bind_null(4).run());
    // Two inserts into a table with no declared key give rowid 2.
    EXPECT_EQ(database.last_insert_id(), 2);
    Result<Statement> select = database.prepare("SELECT i, r, s, b FROM t ORDER BY rowid");
    ASSERT_TRUE(select);
    Result<bool> row = select->step();
    ASSERT_TRUE(row && *row);
    EXPECT_EQ(select->integer(0), std::int64_t{1} << 40);
    EXPECT_EQ(select->real(1), 2.5);
    EXPECT_EQ(select->text(2), "é");
    EXPECT_EQ(select->text(3), blob);
    row = select->step();
    ASSERT_TRUE(row && *row);
    EXPECT_TRUE(select->is_null(1));
    EXPECT_EQ(select->text(3), "");
    row = select->step();
    ASSERT_TRUE(row);
    EXPECT_FALSE(*row);
    Result<std::int64_t> count = database.integer("SELECT count(*) FROM t");
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 2);
}

TEST_F(DatabaseTest, FailuresAreValuesWithSqliteWords) {
    Database database = created("a.db");
    Result<Statement> bad = database.prepare("SELEC 1");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.failure().words.find("syntax error"), std::string::npos) << bad.failure().words;
    const Result<void> failed = database.execute("INSERT INTO missing VALUES (1)");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.failure().words.find("no such table"), std::string::npos);
    // A bind out of range shows at the step.
    Result<Statement> one = database.prepare("SELECT ?");
    ASSERT_TRUE(one);
    // The bad index fails at run, and the same statement then runs with a valid one.
    EXPECT_FALSE(one->bind(2, std::int64_t{1}).run());
    EXPECT_TRUE(one->bind(1, std::int64_t{1}).run());
    // integer fails when the query returns no row.
    EXPECT_FALSE(database.integer("SELECT 1 WHERE 0"));
    EXPECT_FALSE(Database::open(path("absent.db"), OpenMode::read_only));
}

// Opening read-only succeeds on a plain text file; only the first query fails, with the
// not-a-database code.
TEST_F(DatabaseTest, AFileThatIsNoDatabaseFailsOnTheFirstRead) {
    std::ofstream(path("text.db")) << "just some text, long enough to fill a header of a database\n"
                                   << std::string(200, 'x');
    Result<Database> database = Database::open(path("text.db"), OpenMode::read_only);
    ASSERT_TRUE(database);
    Result<std::int64_t> version = database->integer("PRAGMA user_version");
    ASSERT_FALSE(version);
    EXPECT_TRUE(not_a_database_or_corrupt(version.failure())) << version.failure().words;
    EXPECT_EQ(version.failure().code, kNotADatabase);
}

// Read as it is: nothing made beside the file, whatever its name holds ("?", "#", "%"
// would be a URI's parameters and escapes).
TEST_F(DatabaseTest, AnImmutableReadMakesNothingBesideTheFile) {
    // The characters a URI would read as query, fragment and escape stay plain parts of the file
    // name.
    const std::string name = "a?mode=rwc#b%41 c.db";
    {
        Database database = created(name);
        ASSERT_TRUE(
            database.execute("PRAGMA journal_mode=WAL; CREATE TABLE t (i INTEGER); "
                             "INSERT INTO t VALUES (7)"));
        EXPECT_FALSE(database.read_only());
    }
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path(""))) {
            found.push_back(entry.path().filename().string());
        }
        return found;
    };
    // After the WAL writer closes, only the database file itself is left in the directory.
    ASSERT_EQ(names(), std::vector<std::string>{name});
    Result<Database> read = Database::open(path(name), OpenMode::read_only_immutable);
    ASSERT_TRUE(read) << read.failure().words;
    EXPECT_TRUE(read->read_only());
    Result<std::int64_t> value = read->integer("SELECT i FROM t");
    ASSERT_TRUE(value) << value.failure().words;
    EXPECT_EQ(*value, 7);
    // The immutable read created no file beside the database.
    EXPECT_EQ(names(), std::vector<std::string>{name});
    EXPECT_FALSE(Database::open(path("absent.db"), OpenMode::read_only_immutable));
}

// A Transaction dropped without commit rolls back, so only the committed 2 remains and the sum is
// 2.
TEST_F(DatabaseTest, ATransactionRollsBackUnlessCommitted) {
    Database database = created("a.db");
    ASSERT_TRUE(database.execute("CREATE TABLE t (i INTEGER)"));
    {
        Transaction transaction(database);
        ASSERT_TRUE(transaction.begun());
        ASSERT_TRUE(database.execute("INSERT INTO t VALUES (1)"));
    }
    {
        Transaction transaction(database);
        ASSERT_TRUE(database.execute("INSERT INTO t VALUES (2)"));
        ASSERT_TRUE(transaction.commit());
    }
    Result<std::int64_t> sum = database.integer("SELECT sum(i) FROM t");
    ASSERT_TRUE(sum);
    EXPECT_EQ(*sum, 2);
}

// With WAL and a 10 ms lock wait, the second connection's transaction cannot begin while the first
// holds one and reports busy; committing one that never began fails.
TEST_F(DatabaseTest, ASecondWriterIsBusyAfterItsWait) {
    Database first = created("a.db");
    ASSERT_TRUE(first.execute("PRAGMA journal_mode=WAL; CREATE TABLE t (i INTEGER)"));
    Result<Database> second = Database::open(path("a.db"), OpenMode::read_write);
    ASSERT_TRUE(second);
    second->wait_for_locks(10ms);
    Transaction holding(first);
    ASSERT_TRUE(holding.begun());
    Transaction waiting(*second);
    ASSERT_FALSE(waiting.begun());
    EXPECT_TRUE(busy(waiting.begun().failure())) << waiting.begun().failure().words;
    EXPECT_FALSE(waiting.commit());
}

// A default Result<void> counts as success so the loop starts; with max_page_count 8 the 1000-byte
// blobs fill the file within 100 inserts, and the failure is classed as disk full.
TEST_F(DatabaseTest, AFullFileFailsAsFull) {
    Database database = created("a.db");
    ASSERT_TRUE(database.execute("CREATE TABLE t (b BLOB); PRAGMA max_page_count=8"));
    Result<Statement> insert = database.prepare("INSERT INTO t VALUES (?)");
    ASSERT_TRUE(insert);
    Result<void> inserted;
    for (int i = 0; i < 100 && inserted; ++i) {
        inserted = insert->bind_blob(1, std::string(1000, 'x')).run();
    }
    ASSERT_FALSE(inserted);
    EXPECT_TRUE(disk_full(inserted.failure())) << inserted.failure().words;
}

// An exclusive lock refuses every other lock, even after a 100 ms wait; once reset releases it,
// shared locks coexist but block an exclusive one, and a missing file cannot be locked.
TEST_F(DatabaseTest, FileLocksExcludeWritersAndShareReaders) {
    created("a.db");
    std::optional<FileLock> writer = FileLock::take(path("a.db"), FileLock::Kind::exclusive, 0ms);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(FileLock::take(path("a.db"), FileLock::Kind::exclusive, 100ms));
    EXPECT_FALSE(FileLock::take(path("a.db"), FileLock::Kind::shared, 0ms));
    writer.reset();
    std::optional<FileLock> reader = FileLock::take(path("a.db"), FileLock::Kind::shared, 0ms);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(FileLock::take(path("a.db"), FileLock::Kind::shared, 0ms));
    EXPECT_FALSE(FileLock::take(path("a.db"), FileLock::Kind::exclusive, 0ms));
    EXPECT_FALSE(FileLock::take(path("absent.db"), FileLock::Kind::shared, 0ms));
}

}  // namespace
}  // namespace brevora::sqlite
