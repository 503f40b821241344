/*
 * Gathers a store's schema number, record and exchange counts, kinds, time span and on-disk size,
 * and renders them as tab-separated lines or as one compact JSON object. read_store_facts runs its
 * queries one after another and returns the first failure it meets. facts_text and facts_json only
 * format an existing StoreFacts, and both write times through utc_time.
 */
#include "cli/store/store_facts.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>

#include "text/control_escape.h"

namespace brevora::cli {
namespace {

std::uintmax_t size_of(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A missing file, such as an absent WAL, counts as 0 bytes instead of failing.
    return error ? 0 : size;
}

std::string utc_time(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    // A negative time, or one gmtime_r cannot split, is shown as its raw millisecond number.
    if (ms < 0 || gmtime_r(&seconds, &parts) == nullptr) {
        return std::to_string(ms);
    }
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    // Adding 1000 and dropping the first digit pads the milliseconds to three digits: 5 gives
    // "1005", then "005"; 1500 gives "1500", then "500".
    const std::string thousandths = std::to_string(1000 + ms % 1000).substr(1);
    return std::string(text, length) + "." + thousandths + "Z";
}

}  // namespace

Result<StoreFacts> read_store_facts(sqlite::Database& database, const std::string& path) {
    StoreFacts facts;
    facts.size_bytes = size_of(path) + size_of(path + "-wal");
    for (const auto& [sql, field] : {std::pair{"PRAGMA user_version", &facts.schema},
                                     {"SELECT count(*) FROM records", &facts.records},
                                     {"SELECT count(*) FROM exchanges", &facts.exchanges}}) {
        Result<std::int64_t> value = database.integer(sql);
        if (!value) {
            return value.failure();
        }
        *field = *value;
    }
    Result<sqlite::Statement> kinds = database.prepare(
        "SELECT kind, count(*) AS n FROM records GROUP BY kind ORDER BY n DESC, kind");
    if (!kinds) {
        return kinds.failure();
    }
    for (;;) {
        Result<bool> row = kinds->step();
        if (!row) {
            return row.failure();
        }
        if (!*row) {
            break;
        }
        facts.kinds.emplace_back(kinds->text(0), kinds->integer(1));
    }
    Result<sqlite::Statement> times =
        database.prepare("SELECT min(made_ms), max(made_ms) FROM records");
    if (!times) {
        return times.failure();
    }
    Result<bool> row = times->step();
    if (!row) {
        return row.failure();
    }
    // An aggregate query always returns one row. With no records, min and max are NULL, so both
    // times stay empty and are shown as "-" or null.
    if (*row && !times->is_null(0)) {
        facts.oldest_ms = times->integer(0);
        facts.newest_ms = times->integer(1);
    }
    return facts;
}

std::string facts_text(const StoreFacts& facts) {
    std::string text = "schema\t" + std::to_string(facts.schema) + "\n";
    text += "records\t" + std::to_string(facts.records) + "\n";
    for (const auto& [kind, records] : facts.kinds) {
        // Read from a file: shown escaped, as any text that did not come from this program.
        text += "kind\t" + std::to_string(records) + "\t" + escape_controls(kind) + "\n";
    }
    text += "exchanges\t" + std::to_string(facts.exchanges) + "\n";
    text += "oldest\t" + (facts.oldest_ms ? utc_time(*facts.oldest_ms) : "-") + "\n";
    text += "newest\t" + (facts.newest_ms ? utc_time(*facts.newest_ms) : "-") + "\n";
    text += "size\t" + std::to_string(facts.size_bytes) + "\n";
    return text;
}

std::string facts_json(const StoreFacts& facts) {
    using Json = nlohmann::ordered_json;
    Json kinds = Json::array();
    for (const auto& [kind, records] : facts.kinds) {
        kinds.push_back({{"kind", kind}, {"records", records}});
    }
    const auto time = [](const std::optional<std::int64_t>& ms) {
        return ms ? Json(utc_time(*ms)) : Json(nullptr);
    };
    const Json json = {{"schema", facts.schema},          {"records", facts.records},
                       {"kinds", std::move(kinds)},       {"exchanges", facts.exchanges},
                       {"oldest", time(facts.oldest_ms)}, {"newest", time(facts.newest_ms)},
                       {"size", facts.size_bytes}};
    // Written on one line with no indentation. The replace handler substitutes invalid UTF-8 read
    // from the file, such as in kind texts, rather than throwing.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace brevora::cli
