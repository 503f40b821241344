#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace brevora::cli {

// The schema this program writes and reads (PRAGMA user_version), and what marks a file
// as a Brevora store (PRAGMA application_id, "Brev"). The man page documents the tables.
inline constexpr std::int64_t kStoreSchema = 1;
inline constexpr std::int64_t kStoreApplicationId = 0x42726576;
// How long a run waits for another run to let go of the store before it gives up.
inline constexpr std::chrono::milliseconds kStorePatience{2000};
// The most records one transaction waits for, and the longest the first of them waits.
inline constexpr std::size_t kPendingRecords = 64;
inline constexpr std::chrono::milliseconds kPendingTime{200};

// Judged from the file's first 100 bytes alone, before SQLite opens it for writing: a file
// that is not ours is refused without a library that might recover, convert or extend it.
// With a WAL pending (`wal_pending`), a new store's header may not hold its marks yet:
// judge_store decides then. Nothing when the header is a store's of this schema or older.
std::optional<std::string> refusal_from_header(const std::string& path, std::uintmax_t size,
                                               bool wal_pending);

// Whether an existing database file is a new store still empty (true), a store of ours in
// good order (false), or why it is refused (another database, another schema, damaged),
// judged by a connection that cannot write.
std::variant<bool, std::string> judge_store(const std::string& path);

}  // namespace brevora::cli
