/*
 * Decides whether a file may serve as a store, in two stages. refusal_from_header reads the fixed
 * 100-byte SQLite header with plain file reads and checks its magic, application id, schema
 * version and page count against the file size. judge_store then opens the file read-only, asks
 * SQLite for the same marks and a table count, and runs quick_check. Each gives a refusal as text.
 */
#include "cli/store_file.h"

#include <array>
#include <fstream>

#include "platform/sqlite/database.h"

namespace brevora::cli {
namespace {

// Reads four header bytes at `at` as one big-endian number, the order SQLite writes its header
// fields in: 00 00 01 00 gives 256.
std::uint32_t big_endian(const std::array<unsigned char, 100>& header, std::size_t at) {
    return static_cast<std::uint32_t>(header[at]) << 24 |
           static_cast<std::uint32_t>(header[at + 1]) << 16 |
           static_cast<std::uint32_t>(header[at + 2]) << 8 | header[at + 3];
}

std::optional<std::string> damage(sqlite::Database& database) {
    sqlite::Result<sqlite::Statement> check = database.prepare("PRAGMA quick_check");
    if (!check) {
        return check.error().message;
    }
    sqlite::Result<bool> row = check->step();
    if (!row) {
        return row.error().message;
    }
    // quick_check answers ok in its first row when it finds nothing; otherwise that first row
    // describes a problem and is what is reported.
    if (!*row || check->text(0) != "ok") {
        return *row ? check->text(0) : "no answer to the check";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> refusal_from_header(const std::string& path, std::uintmax_t size,
                                               bool wal_pending) {
    std::array<unsigned char, 100> header{};
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(header.data()), header.size())) {
        return "not a Brevora store (not an SQLite database)";
    }
    static constexpr std::string_view kMagic("SQLite format 3\0", 16);
    if (std::string_view(reinterpret_cast<const char*>(header.data()), kMagic.size()) != kMagic) {
        return "not a Brevora store (not an SQLite database)";
    }
    // Application id at 68 and user version at 60 both zero: a file that was never marked, let
    // through only while a WAL may still hold its marks.
    const bool unmarked = big_endian(header, 68) == 0 && big_endian(header, 60) == 0;
    if (big_endian(header, 68) != kStoreApplicationId && !(unmarked && wal_pending)) {
        return "not a Brevora store (another SQLite database)";
    }
    const std::uint32_t version = big_endian(header, 60);
    if (version > kStoreSchema) {
        return "a newer Brevora store (schema " + std::to_string(version) +
               "); this brevora-cli reads schema " + std::to_string(kStoreSchema);
    }
    // The page count is the header's own only while its change counter matches.
    std::uint32_t page_size = static_cast<std::uint32_t>(header[16]) << 8 | header[17];
    // The page size sits at offset 16, and SQLite writes 65536 as 1 because it does not fit in two
    // bytes.
    if (page_size == 1) {
        page_size = 65536;
    }
    const std::uint32_t pages = big_endian(header, 28);
    // With 4096-byte pages and a count of 10, a file of 30000 bytes is below 40960 and refused.
    if (pages > 0 && big_endian(header, 24) == big_endian(header, 92) &&
        size < static_cast<std::uintmax_t>(pages) * page_size) {
        return "a damaged Brevora store (truncated)";
    }
    return std::nullopt;
}

std::variant<bool, std::string> judge_store(const std::string& path) {
    sqlite::Result<sqlite::Database> database =
        sqlite::Database::open(path, sqlite::OpenMode::read_only);
    if (!database) {
        return database.error().message;
    }
    database->wait_for_locks(kStorePatience);
    sqlite::Result<std::int64_t> version = database->integer("PRAGMA user_version");
    sqlite::Result<std::int64_t> application = database->integer("PRAGMA application_id");
    sqlite::Result<std::int64_t> tables = database->integer("SELECT count(*) FROM sqlite_master");
    if (!version || !application || !tables) {
        // The first failed query decides; a not-a-database error is reported as damage, any other
        // as SQLite's own message.
        const sqlite::Error& failure = !version       ? version.error()
                                       : !application ? application.error()
                                                      : tables.error();
        return failure.not_db() ? "a damaged Brevora store (" + failure.message + ")"
                                : failure.message;
    }
    // No marks and no tables: an empty file a run may make into a store.
    if (*version == 0 && *application == 0 && *tables == 0) {
        return true;
    }
    if (*application != kStoreApplicationId) {
        return std::string("not a Brevora store (another SQLite database)");
    }
    // Schema 0 with our application id is refused here too.
    if (*version > kStoreSchema || *version < 1) {
        return "a Brevora store of schema " + std::to_string(*version) +
               "; this brevora-cli reads schema " + std::to_string(kStoreSchema);
    }
    if (auto damaged = damage(*database)) {
        return "a damaged Brevora store (" + *damaged + ")";
    }
    return false;
}

}  // namespace brevora::cli
