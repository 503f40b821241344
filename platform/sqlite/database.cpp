/*
 * Wraps SQLite connections, prepared statements and transactions as move-only owners of their
 * handles, turning result codes into Failure values carried by Result. Database::open builds the
 * connection, and prepare hands each Statement the raw connection handle so step can read its
 * error message. Statements should therefore be finalized before their Database closes. Binds
 * record only their first failure, which the next step reports before running anything. A
 * Transaction begins in its constructor, must be committed explicitly, and otherwise rolls back
 * when destroyed.
 */
#include "platform/sqlite/database.h"

#include <sqlite3.h>

#include <utility>

namespace brevora::sqlite {
namespace {

int flags_of(OpenMode mode) {
    switch (mode) {
        case OpenMode::read_only:
            return SQLITE_OPEN_READONLY;
        case OpenMode::read_only_immutable:
            // SQLITE_OPEN_URI makes SQLite parse the "file:...?immutable=1" name that open builds
            // for this mode.
            return SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        case OpenMode::read_write:
            return SQLITE_OPEN_READWRITE;
        case OpenMode::read_write_create:
            return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    // Reached only for a value outside the enumerators, which then opens read-only.
    return SQLITE_OPEN_READONLY;
}

Failure failure_saying(int code, std::string words) {
    return {std::string(failure_code(code)), std::move(words)};
}

// A null handle always falls back to SQLite's generic text for the code.
Failure failure_of(int code, sqlite3* handle) {
    // The connection's message is about its last call only when that call is the one that
    // failed: a bind's failure is reported at the step that follows, and says less.
    const char* message = handle != nullptr && sqlite3_errcode(handle) == code
                              ? sqlite3_errmsg(handle)
                              : sqlite3_errstr(code);
    return failure_saying(code, std::string(message != nullptr ? message : "unknown error"));
}

// The file's name as a URI that says it is immutable. Every byte but the unreserved ones
// and "/" is percent-encoded, so that no "?" or "#" in a name a user typed reads as a
// parameter.
std::string immutable_uri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~' || byte == '/') {
            uri += c;
        } else {
            uri += '%';
            // The high nibble is written first; e.g. "/a b?.db" becomes
            // "file:/a%20b%3F.db?immutable=1", and each byte of a multi-byte UTF-8 character is
            // encoded on its own.
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xf];
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

Result<Database> Database::open(const std::string& path, OpenMode mode) {
    sqlite3* handle = nullptr;
    // No shared cache, no URI tricks in a file name a user typed (the one URI is built here).
    const std::string name = mode == OpenMode::read_only_immutable ? immutable_uri(path) : path;
    // NOMUTEX drops SQLite's per-connection locking, so one connection must be used by one thread
    // at a time.
    const int code =
        sqlite3_open_v2(name.c_str(), &handle,
                        flags_of(mode) | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE, nullptr);
    if (code != SQLITE_OK) {
        Failure failure = failure_of(code, handle);
        sqlite3_close(handle);  // a handle comes back even on failure; null is harmless
        return failure;
    }
    // With extended codes off, sqlite3_errcode returns primary codes, the same kind the calls
    // return, which is what the comparison in failure_of relies on.
    sqlite3_extended_result_codes(handle, 0);
    return Database(handle);
}

// The moved-from object holds null, and closing null does nothing.
Database::Database(Database&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        sqlite3_close(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Database::~Database() {
    sqlite3_close(handle_);
}

Failure Database::failure(int code) const {
    return failure_of(code, handle_);
}

Result<void> Database::execute(const std::string& sql) {
    // sqlite3_exec runs every statement in sql and stops at the first error.
    const int code = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        return failure(code);
    }
    return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // The length is passed, so the view need not be null-terminated; text after the first
    // statement is ignored.
    const int code = sqlite3_prepare_v3(handle_, sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        return failure(code);
    }
    return Statement(statement, handle_);
}

void Database::wait_for_locks(std::chrono::milliseconds limit) {
    // Zero or a negative limit turns the busy handler off, so a locked database fails at once.
    sqlite3_busy_timeout(handle_, static_cast<int>(limit.count()));
}

// Reads column 0 of the first row; a query that yields no row fails with SQLITE_MISMATCH.
Result<std::int64_t> Database::integer(std::string_view sql) {
    Result<Statement> statement = prepare(sql);
    if (!statement) {
        return statement.failure();
    }
    Result<bool> row = statement->step();
    if (!row) {
        return row.failure();
    }
    if (!*row) {
        return failure_saying(SQLITE_MISMATCH, "no value");
    }
    return statement->integer(0);
}

std::int64_t Database::last_insert_id() const {
    return sqlite3_last_insert_rowid(handle_);
}

bool Database::read_only() const {
    // sqlite3_db_readonly gives -1 when there is no "main" database, which also reads as false.
    return sqlite3_db_readonly(handle_, "main") == 1;
}

Statement::Statement(Statement&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      database_(other.database_),
      bind_failure_(other.bind_failure_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        database_ = other.database_;
        bind_failure_ = other.bind_failure_;
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(handle_);
}

namespace {
// Keeps only the first failing code. Binding index 5 of a two-parameter statement stores
// SQLITE_RANGE, and later binds cannot overwrite it.
void keep_first(int& failure, int code) {
    if (failure == SQLITE_OK && code != SQLITE_OK) {
        failure = code;
    }
}
}  // namespace

Statement& Statement::bind(int index, std::int64_t value) {
    keep_first(bind_failure_, sqlite3_bind_int64(handle_, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    keep_first(bind_failure_, sqlite3_bind_double(handle_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end as soon as the call
    // returns.
    keep_first(bind_failure_, sqlite3_bind_text64(handle_, index, text.data(), text.size(),
                                                  SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
    keep_first(bind_failure_,
               sqlite3_bind_blob64(handle_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind_null(int index) {
    keep_first(bind_failure_, sqlite3_bind_null(handle_, index));
    return *this;
}

Result<bool> Statement::step() {
    // A stored bind failure fails every step, without running the statement, until reset clears
    // it.
    if (bind_failure_ != SQLITE_OK) {
        return failure_of(bind_failure_, nullptr);
    }
    const int code = sqlite3_step(handle_);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code == SQLITE_DONE) {
        return false;
    }
    // The message is read before the reset that leaves the statement ready to run again.
    Failure failure = failure_of(code, database_);
    sqlite3_reset(handle_);
    return failure;
}

Result<void> Statement::run() {
    Result<bool> row = step();
    // Resets and clears the bindings whether or not the step failed; a returned row is discarded.
    reset();
    if (!row) {
        return row.failure();
    }
    return {};
}

void Statement::reset() {
    sqlite3_reset(handle_);
    sqlite3_clear_bindings(handle_);
    bind_failure_ = SQLITE_OK;
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(handle_, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(handle_, column);
}

std::string Statement::text(int column) const {
    // The blob pointer is taken before the size, and the bytes are returned as they are, zero
    // bytes included; NULL and empty values both give an empty string.
    const void* bytes = sqlite3_column_blob(handle_, column);
    const int size = sqlite3_column_bytes(handle_, column);
    if (bytes == nullptr || size <= 0) {
        return {};
    }
    return {static_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

bool Statement::is_null(int column) const {
    return sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

Transaction::Transaction(Database& database, Kind kind) : database_(database) {
    // Plain BEGIN defers taking locks until first use, while IMMEDIATE takes the write lock at
    // once, so a busy database fails here rather than at a later write.
    begun_ = database_.execute(kind == Kind::immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    open_ = static_cast<bool>(begun_);
}

Transaction::~Transaction() {
    if (open_) {
        // A destructor has no one to tell of a failure.
        static_cast<void>(database_.execute("ROLLBACK"));
    }
}

Result<void> Transaction::commit() {
    if (!open_) {
        // Returns the BEGIN failure, or SQLITE_MISUSE once the transaction has already been
        // committed.
        if (!begun_) {
            return begun_;
        }
        return failure_saying(SQLITE_MISUSE, "no transaction");
    }
    Result<void> committed = database_.execute("COMMIT");
    if (!committed) {
        // A COMMIT that fails on a full disk leaves the transaction open; it is rolled back
        // when this goes.
        return committed;
    }
    open_ = false;
    return {};
}

}  // namespace brevora::sqlite
