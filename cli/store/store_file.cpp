/*
 * Decides whether a file can serve as a store and how to open it. judge_store tells a new empty
 * database from a store of a known schema and has SQLite check that store's pages. writable_store
 * checks write permission on the file, its folder and any existing WAL companions.
 * open_for_reading chooses between an immutable open and a WAL-aware read-only one. Every refusal
 * is built by refused_store, with code kRefusedStore and readable words.
 */
#include "cli/store/store_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace brevora::cli {
namespace {

// SQLite's own judgement of every page; refused, in its words, when it finds damage.
Result<void> undamaged(sqlite::Database& database) {
    const auto damaged = [](const std::string& words) {
        return refused_store("a damaged Brevora store (" + words + ")");
    };
    Result<sqlite::Statement> check = database.prepare("PRAGMA quick_check");
    if (!check) {
        return damaged(check.failure().words);
    }
    Result<bool> row = check->step();
    if (!row) {
        return damaged(row.failure().words);
    }
    // Only the first row is read: "ok" means no damage was found; any other text is SQLite's first
    // complaint and becomes the words of the refusal.
    if (!*row || check->text(0) != "ok") {
        return damaged(*row ? check->text(0) : "no answer to the check");
    }
    return {};
}

// access(2) judges by the real user, as the files made beside the store will be owned.
// Refused, saying which file (`which`: "" for the store's own) cannot be written and why.
Result<void> writable(const std::string& path, const std::string& which) {
    if (::access(path.c_str(), W_OK) != 0) {
        // `which` is placed directly before "cannot be written", so it carries its own trailing
        // space, as in "its folder cannot be written: Permission denied".
        return refused_store(which + "cannot be written: " + std::strerror(errno));
    }
    return {};
}

}  // namespace

Failure refused_store(std::string words) {
    return {.code = std::string(kRefusedStore), .words = std::move(words)};
}

bool wal_waiting(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path + "-wal", error);
    // A WAL that is absent or empty holds no transactions waiting for recovery.
    return !error && size > 0;
}

Result<sqlite::Database> open_for_reading(const std::string& path, bool alone) {
    // The immutable open is used only when nothing else can write the file and no WAL needs
    // recovering; in every other case the WAL-aware read-only open is used.
    return sqlite::Database::open(path, alone && !wal_waiting(path)
                                            ? sqlite::OpenMode::read_only_immutable
                                            : sqlite::OpenMode::read_only);
}

Result<bool> judge_store(sqlite::Database& database) {
    Result<std::int64_t> version = database.integer("PRAGMA user_version");
    Result<std::int64_t> application = database.integer("PRAGMA application_id");
    Result<std::int64_t> tables = database.integer("SELECT count(*) FROM sqlite_master");
    // All three queries run before any result is checked; the failure reported is the first one in
    // query order.
    if (!version || !application || !tables) {
        const Failure& failure = !version       ? version.failure()
                                 : !application ? application.failure()
                                                : tables.failure();
        if (sqlite::not_a_database(failure)) {
            return refused_store("not a Brevora store (not an SQLite database)");
        }
        return refused_store(sqlite::not_a_database_or_corrupt(failure)
                                 ? "a damaged Brevora store (" + failure.words + ")"
                                 : failure.words);
    }
    // A file with no version, no application id and no tables is taken to be a freshly created
    // store.
    if (*version == 0 && *application == 0 && *tables == 0) {
        return true;
    }
    if (*application != kStoreApplicationId) {
        return refused_store("not a Brevora store (another SQLite database)");
    }
    if (*version > kStoreSchema) {
        return refused_store("a newer Brevora store (schema " + std::to_string(*version) +
                             "); this brevora-cli reads schema " + std::to_string(kStoreSchema));
    }
    // Only versions from 1 up to kStoreSchema get past this point to the page check.
    if (*version < 1) {
        return refused_store("a Brevora store of schema " + std::to_string(*version) +
                             "; this brevora-cli reads schema " + std::to_string(kStoreSchema));
    }
    if (Result<void> checked = undamaged(database); !checked) {
        return checked.failure();
    }
    return false;
}

Result<void> writable_store(const std::string& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        if (Result<void> file = writable(path, ""); !file) {
            return file;
        }
    }
    // SQLite makes the -wal and -shm files (and, while it changes the journal mode, a
    // -journal) in the store's folder.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (Result<void> in =
            writable(folder.empty() ? std::string(".") : folder.string(), "its folder ");
        !in) {
        return in;
    }
    // The WAL files are checked only when they already exist; the folder check above covers SQLite
    // creating them. end + 1 skips the dash, which gives "its wal file ".
    for (const char* end : {"-wal", "-shm"}) {
        if (std::filesystem::exists(path + end, error)) {
            if (Result<void> beside =
                    writable(path + end, std::string("its ") + (end + 1) + " file ");
                !beside) {
                return beside;
            }
        }
    }
    return {};
}

}  // namespace brevora::cli
