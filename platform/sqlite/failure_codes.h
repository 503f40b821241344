#pragma once

#include <string_view>

#include "base/result.h"

// The failure codes this layer gives out (Failure::code), one for each kind of trouble a
// caller may act on; SQLite's own message stays in Failure::words. SQLite's result codes
// are translated into these in failure_codes.cpp and nowhere else. A code is never
// renamed once given out.
namespace brevora::sqlite {

// The disk, or the size the file may grow to, is full.
inline constexpr std::string_view kDiskFull = "disk_full";
// Another connection holds a lock this one needs (SQLite's busy and locked).
inline constexpr std::string_view kBusy = "busy";
// The file is no SQLite database at all.
inline constexpr std::string_view kNotADatabase = "not_a_database";
// An SQLite database, but damaged.
inline constexpr std::string_view kCorrupt = "corrupt";
// A write to a database that cannot be written.
inline constexpr std::string_view kReadOnly = "read_only";
// The file could not be opened.
inline constexpr std::string_view kCannotOpen = "cannot_open";
// The system failed a read or a write.
inline constexpr std::string_view kIoError = "io_error";
// Anything else: a statement SQLite refused, a constraint, memory, a misuse.
inline constexpr std::string_view kDatabaseError = "database_error";

// The code of an SQLite result code that is a failure (primary or extended, as
// SQLITE_IOERR_WRITE).
std::string_view failure_code(int sqlite_code);

// What a caller asks of a failure from this layer.
inline bool disk_full(const Failure& failure) {
    return failure.code == kDiskFull;
}
inline bool busy(const Failure& failure) {
    return failure.code == kBusy;
}
inline bool not_a_database(const Failure& failure) {
    return failure.code == kNotADatabase;
}
// The file cannot be read as a database: none at all, or a damaged one.
inline bool not_a_database_or_corrupt(const Failure& failure) {
    return failure.code == kNotADatabase || failure.code == kCorrupt;
}

}  // namespace brevora::sqlite
