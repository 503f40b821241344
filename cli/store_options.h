#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/option_rules.h"

namespace CLI {
class App;
}

namespace brevora::cli {

// How a run uses a store of its records and exchanges (see RecordStore).
struct StoreOptions {
    std::string path;      // --store FILE; empty: none
    bool refresh = false;  // ask again for every input, keeping the older records too
    std::optional<std::int64_t> max_age_seconds;  // ask again when the kept record is older
    bool offline = false;                         // every answer from the store, nothing requested
    std::optional<int> wait_seconds;              // --wait: for another run to let go of the store
    std::optional<std::size_t> body_bytes;        // --store-bodies: the longest kept; 0 keeps none
};

void add_store_options(CLI::App& command, StoreOptions& options);

// What the store options need and contradict, in the order they are judged.
inline constexpr OptionRule kStoreRules[] = {
    {.option = "--offline", .needs = "--store"},
    {.option = "--refresh", .needs = "--store"},
    {.option = "--wait", .needs = "--store"},
    {.option = "--store-bodies", .needs = "--store"},
    {.option = "--max-age", .needs = "--store"},
    {.option = "--refresh",
     .conflicts = "--max-age",
     .why = "--refresh asks again whatever the age"},
    {.option = "--offline", .conflicts = "--refresh or --max-age", .why = "nothing is asked again"},
};

// A duration as --max-age takes it: a whole number with a unit, s, m, h, d or w ("90m",
// "7d"); a bare number counts seconds. Nothing for anything else, zero, or more than
// 100 years.
std::optional<std::int64_t> duration_seconds(std::string_view text);

// A size in bytes: a whole number, or with K, M or G (KiB, MiB, GiB; either case) as
// "64K" or "1M". Nothing for anything else or more than 1 TiB.
std::optional<std::int64_t> byte_size(std::string_view text);

}  // namespace brevora::cli
