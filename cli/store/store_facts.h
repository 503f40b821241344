#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/sqlite/database.h"

namespace brevora::cli {

// What a store holds, as `brevora-cli store info` tells it.
struct StoreFacts {
    std::int64_t schema = 0;
    std::uintmax_t size_bytes = 0;  // the file and its WAL
    std::int64_t records = 0;
    std::vector<std::pair<std::string, std::int64_t>> kinds;  // records by kind, most first
    std::int64_t exchanges = 0;
    std::optional<std::int64_t> oldest_ms;  // when the first and last records were made
    std::optional<std::int64_t> newest_ms;
};

// Read from a store already judged ours; why not, when a query fails.
Result<StoreFacts> read_store_facts(sqlite::Database& database, const std::string& path);

// The facts as lines of "name<TAB>value" ("kind<TAB>records<TAB>kind" for each kind), or
// as one JSON object; times in UTC, as 2026-01-31T12:00:00.000Z.
std::string facts_text(const StoreFacts& facts);
std::string facts_json(const StoreFacts& facts);

}  // namespace brevora::cli
