#include "cli/store/store_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace brevora::cli {
namespace {

std::optional<std::string> damage(sqlite::Database& database) {
    Result<sqlite::Statement> check = database.prepare("PRAGMA quick_check");
    if (!check) {
        return check.failure().words;
    }
    Result<bool> row = check->step();
    if (!row) {
        return row.failure().words;
    }
    if (!*row || check->text(0) != "ok") {
        return *row ? check->text(0) : "no answer to the check";
    }
    return std::nullopt;
}

// access(2) judges by the real user, as the files made beside the store will be owned.
std::optional<std::string> unwritable(const std::string& path) {
    if (::access(path.c_str(), W_OK) != 0) {
        return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

}  // namespace

bool wal_waiting(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path + "-wal", error);
    return !error && size > 0;
}

Result<sqlite::Database> open_for_reading(const std::string& path, bool alone) {
    return sqlite::Database::open(path, alone && !wal_waiting(path)
                                            ? sqlite::OpenMode::read_only_immutable
                                            : sqlite::OpenMode::read_only);
}

std::variant<bool, std::string> judge_store(sqlite::Database& database) {
    Result<std::int64_t> version = database.integer("PRAGMA user_version");
    Result<std::int64_t> application = database.integer("PRAGMA application_id");
    Result<std::int64_t> tables = database.integer("SELECT count(*) FROM sqlite_master");
    if (!version || !application || !tables) {
        const Failure& failure = !version       ? version.failure()
                                 : !application ? application.failure()
                                                : tables.failure();
        if (sqlite::not_a_database(failure)) {
            return std::string("not a Brevora store (not an SQLite database)");
        }
        return sqlite::not_a_database_or_corrupt(failure)
                   ? "a damaged Brevora store (" + failure.words + ")"
                   : failure.words;
    }
    if (*version == 0 && *application == 0 && *tables == 0) {
        return true;
    }
    if (*application != kStoreApplicationId) {
        return std::string("not a Brevora store (another SQLite database)");
    }
    if (*version > kStoreSchema) {
        return "a newer Brevora store (schema " + std::to_string(*version) +
               "); this brevora-cli reads schema " + std::to_string(kStoreSchema);
    }
    if (*version < 1) {
        return "a Brevora store of schema " + std::to_string(*version) +
               "; this brevora-cli reads schema " + std::to_string(kStoreSchema);
    }
    if (auto damaged = damage(database)) {
        return "a damaged Brevora store (" + *damaged + ")";
    }
    return false;
}

std::optional<std::string> unwritable_store(const std::string& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        if (auto why = unwritable(path)) {
            return "cannot be written: " + *why;
        }
    }
    // SQLite makes the -wal and -shm files (and, while it changes the journal mode, a
    // -journal) in the store's folder.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (auto why = unwritable(folder.empty() ? std::string(".") : folder.string())) {
        return "its folder cannot be written: " + *why;
    }
    for (const char* end : {"-wal", "-shm"}) {
        if (std::filesystem::exists(path + end, error)) {
            if (auto why = unwritable(path + end)) {
                return std::string("its ") + (end + 1) + " file cannot be written: " + *why;
            }
        }
    }
    return std::nullopt;
}

}  // namespace brevora::cli
