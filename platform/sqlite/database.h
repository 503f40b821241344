#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/sqlite/failure_codes.h"

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over SQLite's C API: a database, its prepared statements and transactions
// as owned values, every failure a value: a code of failure_codes.h and SQLite's words.
// Nothing here throws.
namespace brevora::sqlite {

class Statement;

// read_only_immutable reads the file alone, as if nothing could change it: no lock, no
// -wal or -shm beside it read or made. Only for a file nothing writes while it is open.
enum class OpenMode { read_only, read_only_immutable, read_write, read_write_create };

// One connection, closed when destroyed (its statements must go first).
class Database {
public:
    // Opens (or with read_write_create, creates) the file. A file that is no database is
    // not noticed here but on the first read (see not_a_database_or_corrupt).
    static Result<Database> open(const std::string& path, OpenMode mode);

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Runs statements that return no rows (or whose rows are not wanted).
    Result<void> execute(const std::string& sql);
    Result<Statement> prepare(std::string_view sql);
    // How long a statement waits for a lock another connection holds before it fails busy.
    void wait_for_locks(std::chrono::milliseconds limit);
    // The one integer a pragma (or any query) answers; a failure when it answers none.
    Result<std::int64_t> integer(std::string_view sql);
    std::int64_t last_insert_id() const;
    // Whether writes are refused: opened so, or SQLite fell back to reading a file it
    // could not open for writing.
    bool read_only() const;

private:
    explicit Database(sqlite3* handle) : handle_(handle) {}
    Failure failure(int code) const;
    sqlite3* handle_ = nullptr;
    friend class Statement;
};

// A prepared statement; bind (1-based), step, read columns (0-based), reset to run again.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bind_blob(int index, std::string_view bytes);
    Statement& bind_null(int index);

    // A row is ready (true), the statement is done (false), or it failed. A failed bind
    // shows here.
    Result<bool> step();
    // Runs a statement that returns no row.
    Result<void> run();
    // Ready to run again, bindings cleared.
    void reset();

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;  // text or blob; empty for null
    bool is_null(int column) const;

private:
    Statement(sqlite3_stmt* handle, sqlite3* database) : handle_(handle), database_(database) {}
    sqlite3_stmt* handle_ = nullptr;
    sqlite3* database_ = nullptr;
    int bind_failure_ = 0;  // the first failed bind's code since the last reset
    friend class Database;
};

// BEGIN on construction (see begun()), ROLLBACK on destruction unless committed. An
// immediate one takes the write lock at once; a deferred one at its first write (and fails
// busy then if another connection wrote since it first read).
class Transaction {
public:
    enum class Kind { immediate, deferred };
    explicit Transaction(Database& database, Kind kind = Kind::immediate);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // Why the transaction could not begin, when it could not.
    const Result<void>& begun() const { return begun_; }
    Result<void> commit();

private:
    Database& database_;
    Result<void> begun_;
    bool open_ = false;
};

}  // namespace brevora::sqlite
