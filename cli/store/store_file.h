#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/sqlite/database.h"

namespace brevora::cli {

// The schema this program writes and reads (PRAGMA user_version), and what marks a file
// as a Brevora store (PRAGMA application_id, "Brev"). The man page documents the tables.
inline constexpr std::int64_t kStoreSchema = 2;
inline constexpr std::int64_t kStoreApplicationId = 0x42726576;
// How long a run waits for another run to let go of the store before it gives up, unless
// --wait says otherwise.
inline constexpr std::chrono::seconds kStoreWait{2};
// The most records one transaction waits for, and the longest the first of them waits.
inline constexpr std::size_t kPendingRecords = 64;
inline constexpr std::chrono::milliseconds kPendingTime{200};

// The failures of a store that cannot be used: in use by another run (try again later),
// or refused for good (not a store, damaged, a newer schema, cannot be written).
inline constexpr std::string_view kBusyStore = "busy_store";
inline constexpr std::string_view kRefusedStore = "refused_store";

// A kRefusedStore failure with these words.
Failure refused_store(std::string words);

// Whether committed transactions wait in the file's WAL for a checkpoint (a run stopped by
// kill -9, a power cut or a full disk leaves them so); SQLite recovers them on opening.
bool wal_waiting(const std::string& path);

// A connection that cannot write. With `alone` (no other run can write the file while it
// is open) and no WAL waiting, the file is read as it is, with nothing made beside it: a
// read-only folder can hold it. Otherwise through SQLite's WAL, as any reader.
Result<sqlite::Database> open_for_reading(const std::string& path, bool alone);

// Whether the database is a new store still empty (true) or a store of ours in good order
// (false); refused (kRefusedStore) when it is no database, another application's, of a
// schema this program does not know, or damaged in SQLite's own judgement (PRAGMA
// quick_check).
Result<bool> judge_store(sqlite::Database& database);

// Whether a run that writes can write the store (the file, its folder, the WAL files beside
// it), told before anything is made or asked; refused (kRefusedStore) saying why not.
Result<void> writable_store(const std::string& path);

}  // namespace brevora::cli
