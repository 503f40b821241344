#include "cli/store_options.h"

#include <CLI/CLI.hpp>
#include <array>
#include <utility>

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
}

std::optional<std::string> check_store_options(const StoreOptions& options) {
    if (options.path.empty()) {
        if (options.refresh || options.max_age_seconds || options.offline) {
            return std::string(options.offline   ? "--offline"
                               : options.refresh ? "--refresh"
                                                 : "--max-age") +
                   " needs --store";
        }
        return std::nullopt;
    }
    if (options.refresh && options.max_age_seconds) {
        return "--refresh cannot be used with --max-age: --refresh asks again whatever the age";
    }
    if (options.offline && (options.refresh || options.max_age_seconds)) {
        return "--offline cannot be used with --refresh or --max-age: nothing is asked again";
    }
    return std::nullopt;
}

std::optional<std::int64_t> duration_seconds(std::string_view text) {
    static constexpr std::array<std::pair<char, std::int64_t>, 5> kUnits{
        {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}, {'w', 7 * 86400}}};
    static constexpr std::int64_t kLongest = 100LL * 366 * 86400;
    std::int64_t unit = 1;
    if (!text.empty()) {
        for (const auto& [letter, seconds] : kUnits) {
            if (text.back() == letter) {
                unit = seconds;
                text.remove_suffix(1);
                break;
            }
        }
    }
    if (text.empty() || text.size() > 12) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    if (number == 0 || number > kLongest / unit) {
        return std::nullopt;
    }
    return number * unit;
}

}  // namespace brevora::cli
