#pragma once

#include <cstdint>

#include "base/result.h"
#include "platform/sqlite/database.h"

namespace brevora::cli {

// The tables of a new store, its marks included (application id, schema version), in one
// transaction.
Result<void> create_store_schema(sqlite::Database& database);

// Brings a store of an older schema (`version`, PRAGMA user_version) to the one this
// program writes, in one transaction: a stopped migration leaves the store as it was.
// Schema 1 to 2: kinds become structured (run_kind_text; one naming files by path can be
// told by no run and is asked again), failures their names, records the --json line, and
// the credentials kept out (secrets_kept_out.h), their freed pages overwritten.
Result<void> migrate_store(sqlite::Database& database, std::int64_t version);

}  // namespace brevora::cli
