/*
 * Registers the options that set how a run uses its store, and parses the durations and sizes they
 * take. --max-age and --store-bodies parse their text in callbacks that throw
 * CLI::ValidationError, so a bad value is refused while the command line is read. Both rest on
 * scaled_count, which reads a decimal number with at most one trailing unit letter and scales it
 * without letting the product overflow.
 */
#include "cli/store_options.h"

#include <CLI/CLI.hpp>
#include <array>
#include <span>
#include <utility>

#include "cli/chain/hop.h"
#include "cli/option_values.h"

namespace brevora::cli {

void add_store_options(CLI::App& command, StoreOptions& options) {
    command
        .add_option("--store", options.path,
                    "keep every record and exchange in this SQLite file (created when absent); "
                    "an input already there is answered from it, and a stopped run goes on "
                    "where it stopped")
        ->option_text("FILE");
    command.add_flag("--refresh", options.refresh,
                     "with --store, ask again for every input, keeping the older records too");
    command
        .add_option_function<std::string>(
            "--max-age",
            [&options](const std::string& text) {
                const std::optional<std::int64_t> seconds = duration_seconds(text);
                if (!seconds) {
                    throw CLI::ValidationError(
                        "--max-age", "not a duration such as 3600, 90m, 12h or 7d: " + text);
                }
                options.max_age_seconds = seconds;
            },
            "with --store, ask again for an input whose kept record is older than this "
            "(s, m, h, d or w; a bare number is seconds)")
        ->option_text("DURATION");
    command.add_flag("--offline", options.offline,
                     "with --store, answer every hop from the kept exchanges and request "
                     "nothing; a hop not kept fails with 'not in the store'");
    command
        .add_option("--wait", options.wait_seconds,
                    "with --store, wait this long for another run writing the store to finish "
                    "before giving up with status 5; 0 to 86400 (default 2)")
        ->transform(whole_number(0, 86400))
        ->option_text("SECONDS");
    command
        .add_option_function<std::string>(
            "--store-bodies",
            [&options](const std::string& text) {
                // none is stored as 0, the one way to keep no bodies, since a plain 0 is refused
                // below.
                if (text == "none") {
                    options.body_bytes = 0;
                    return;
                }
                const std::optional<std::int64_t> bytes = byte_size(text);
                // byte_size accepts 0 up to 1 TiB; this narrows it to 1 through kHopBodyBytes.
                if (!bytes || *bytes == 0 || *bytes > static_cast<std::int64_t>(kHopBodyBytes)) {
                    throw CLI::ValidationError(
                        "--store-bodies",
                        "not a size from 1 to 64K (a hop reads no more), or none: " + text);
                }
                options.body_bytes = static_cast<std::size_t>(*bytes);
            },
            "with --store, keep at most this much of each body (a number of bytes, or with K "
            "or M), or none (default 64K)")
        ->option_text("SIZE|none");
}

namespace {

struct Unit {
    char letter;
    std::int64_t size;
};

// A decimal count with an optional unit letter after it, scaled by the unit: nothing when
// it is no such count, or its value is below `least` or above `most`.
std::optional<std::int64_t> scaled_count(std::string_view text, std::span<const Unit> units,
                                         std::int64_t least, std::int64_t most) {
    std::int64_t unit = 1;
    // Only the last character is taken as a unit: for "5mm" one m is stripped and the m left fails
    // the digit check.
    for (const Unit& candidate : units) {
        if (!text.empty() && text.back() == candidate.letter) {
            unit = candidate.size;
            text.remove_suffix(1);
            break;
        }
    }
    // Thirteen digits hold every value allowed here; more would overflow before the check.
    if (text.empty() || text.size() > 13) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    for (const char c : text) {
        // Digits only: a sign, space or point refuses the text.
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    // Comparing with most / unit, rounded down, keeps number * unit within most without computing
    // the product: for "2w" in durations, 2 ≤ 3162240000 / 604800 = 5228, giving 1209600.
    if (number < least || number > most / unit) {
        return std::nullopt;
    }
    return number * unit;
}

}  // namespace

std::optional<std::int64_t> duration_seconds(std::string_view text) {
    static constexpr std::array<Unit, 5> kUnits{
        {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}, {'w', 7 * 86400}}};
    // 100 years of 366 days is 3162240000 seconds; a least of 1 refuses "0" and "0s".
    return scaled_count(text, kUnits, 1, 100LL * 366 * 86400);
}

std::optional<std::int64_t> byte_size(std::string_view text) {
    static constexpr std::array<Unit, 6> kUnits{{{'k', 1LL << 10},
                                                 {'K', 1LL << 10},
                                                 {'m', 1LL << 20},
                                                 {'M', 1LL << 20},
                                                 {'g', 1LL << 30},
                                                 {'G', 1LL << 30}}};
    // A least of 0 lets "0" through; 1 << 40 is 1099511627776, thirteen digits, the most
    // scaled_count reads.
    return scaled_count(text, kUnits, 0, 1LL << 40);
}

}  // namespace brevora::cli
