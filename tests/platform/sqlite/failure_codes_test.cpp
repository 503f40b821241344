/*
 * Checks how failure_code maps SQLite result codes to short failure strings. Each extended code
 * maps to the same string as its primary code. Codes with no mapping of their own, including a
 * value SQLite does not define, map to database_error.
 */
#include "platform/sqlite/failure_codes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace brevora::sqlite {
namespace {

// The codes are written out, not named by their constants: a code once given out must
// not change.
TEST(FailureCodesTest, SqliteCodesAndTheirExtendedOnesTranslateToStableCodes) {
    // One row per code; name only labels a failing row in the test output.
    struct Row {
        const char* name;
        int sqlite_code;
        const char* code;
    };
    // CONSTRAINT_UNIQUE, NOMEM and MISUSE show that known codes outside the listed groups also
    // give database_error. The 255 row stands for a code that has no constant.
    const Row rows[] = {
        {"FULL", SQLITE_FULL, "disk_full"},
        {"BUSY", SQLITE_BUSY, "busy"},
        {"BUSY_SNAPSHOT", SQLITE_BUSY_SNAPSHOT, "busy"},
        {"LOCKED", SQLITE_LOCKED, "busy"},
        {"LOCKED_SHAREDCACHE", SQLITE_LOCKED_SHAREDCACHE, "busy"},
        {"NOTADB", SQLITE_NOTADB, "not_a_database"},
        {"CORRUPT", SQLITE_CORRUPT, "corrupt"},
        {"CORRUPT_INDEX", SQLITE_CORRUPT_INDEX, "corrupt"},
        {"READONLY", SQLITE_READONLY, "read_only"},
        {"READONLY_DBMOVED", SQLITE_READONLY_DBMOVED, "read_only"},
        {"CANTOPEN", SQLITE_CANTOPEN, "cannot_open"},
        {"CANTOPEN_ISDIR", SQLITE_CANTOPEN_ISDIR, "cannot_open"},
        {"IOERR", SQLITE_IOERR, "io_error"},
        {"IOERR_WRITE", SQLITE_IOERR_WRITE, "io_error"},
        {"IOERR_NOMEM", SQLITE_IOERR_NOMEM, "io_error"},
        {"ERROR", SQLITE_ERROR, "database_error"},
        {"CONSTRAINT_UNIQUE", SQLITE_CONSTRAINT_UNIQUE, "database_error"},
        {"NOMEM", SQLITE_NOMEM, "database_error"},
        {"MISUSE", SQLITE_MISUSE, "database_error"},
        {"a code SQLite may add", 255, "database_error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failure_code(row.sqlite_code), row.code);
    }
}

}  // namespace
}  // namespace brevora::sqlite
