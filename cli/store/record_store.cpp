#include "cli/store/record_store.h"

#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "cli/chain/hop.h"
#include "cli/output/exit_status.h"
#include "cli/store/secrets_kept_out.h"
#include "cli/store/store_file.h"
#include "cli/store/store_schema.h"
#include "cli/store/stored_record.h"
#include "platform/http/transfer_failure.h"
#include "platform/sqlite/database.h"
#include "platform/sqlite/file_lock.h"

namespace brevora::cli {
namespace {

// An exchange's failure as the store names it: the input's time, when that ended it, in
// place of the timeout it showed as.
std::string_view kept_failure_name(const Exchange& exchange) {
    if (!exchange.sent) {
        return kStoppedByMaxTime;
    }
    return exchange.cut_by_deadline ? kCutByMaxTime : transfer_failure_name(exchange.failure);
}

void read_kept_failure(Exchange& exchange, std::string_view name) {
    exchange.sent = name != kStoppedByMaxTime;
    exchange.cut_by_deadline = !exchange.sent || name == kCutByMaxTime;
    // A name this program does not know stays a failure.
    exchange.failure = exchange.cut_by_deadline
                           ? TransferFailure::timeout
                           : transfer_failure_named(name).value_or(TransferFailure::no_response);
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct RecordStore::Parts {
    Parts(std::optional<sqlite::FileLock> held, sqlite::Database opened_database)
        : lock(std::move(held)), database(std::move(opened_database)) {}
    std::optional<sqlite::FileLock> lock;  // none: a replay beside a run that writes
    sqlite::Database database;
    std::int64_t schema = kStoreSchema;  // an older one only when read, never written
    std::optional<sqlite::Statement> find;
    std::optional<sqlite::Statement> add_record;
    std::optional<sqlite::Statement> add_exchange;
    std::optional<sqlite::Statement> savepoint;
    std::optional<sqlite::Statement> release;
    std::optional<sqlite::Statement> exchanges;
    std::optional<sqlite::Transaction> open;
    std::chrono::steady_clock::time_point opened;
    std::unordered_set<std::string> pending;        // inputs saved in the open transaction
    std::unordered_map<std::string, Failure> lost;  // inputs not kept, and why
    std::optional<Failure> failure;          // once a write failed, why: nothing more is written
    std::size_t body_bytes = kHopBodyBytes;  // the longest body kept of an exchange

    void fail(const Failure& reason) {
        failure = reason;
        open.reset();  // rolled back
        for (const std::string& input : pending) {
            lost.emplace(input, reason);
        }
        pending.clear();
    }
    // Every statement the store runs, those that write only when it does; why one cannot
    // be prepared (a table of a damaged store missing).
    Result<void> prepare(bool writing) {
        using Slot = std::optional<sqlite::Statement> Parts::*;
        const std::vector<std::pair<Slot, std::string_view>> readers{
            {&Parts::find,
             "SELECT record FROM records WHERE key = ?1 AND kind = ?2 AND made_ms >= ?3 "
             "AND (status IS NOT NULL OR error IS NULL) ORDER BY id DESC LIMIT 1"},
            {&Parts::exchanges,
             "SELECT method, url, status, response_headers, body, failure, cookies FROM "
             "exchanges WHERE record_id = (SELECT id FROM records WHERE key = ?1 AND "
             "kind = ?2 ORDER BY id DESC LIMIT 1) ORDER BY id"}};
        const std::vector<std::pair<Slot, std::string_view>> writers{
            {&Parts::add_record,
             "INSERT INTO records (kind, key, input, result, status, error, record, "
             "made_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"},
            {&Parts::add_exchange,
             "INSERT INTO exchanges (record_id, method, url, request_headers, status, "
             "response_headers, body, failure, cookies, started_ms, duration_ms) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"},
            {&Parts::savepoint, "SAVEPOINT record"},
            {&Parts::release, "RELEASE record"}};
        for (const auto* statements : {&readers, &writers}) {
            if (statements == &writers && !writing) {
                break;
            }
            for (const auto& [slot, sql] : *statements) {
                Result<sqlite::Statement> statement = database.prepare(sql);
                if (!statement) {
                    return statement.failure();
                }
                (this->*slot).emplace(std::move(*statement));
            }
        }
        return {};
    }

    // Lookups and records in a row share one transaction: a statement alone would take
    // and leave the file's locks each time. Nothing but this run writes the store (see the
    // lock), so a deferred one turns into a writer when a record comes.
    Result<void> begin() {
        if (open) {
            return {};
        }
        open.emplace(database, sqlite::Transaction::Kind::deferred);
        Result<void> begun = open->begun();
        if (!begun) {
            open.reset();
        }
        opened = std::chrono::steady_clock::now();
        return begun;
    }
    // Commits when enough records wait, or the transaction has been open long enough: other
    // readers see the store grow, and a stop loses little.
    void commit_when_due() {
        if (pending.size() >= kPendingRecords ||
            (open && std::chrono::steady_clock::now() - opened >= kPendingTime)) {
            commit();
        }
    }
    void commit() {
        if (!open) {
            return;
        }
        if (Result<void> committed = open->commit(); !committed) {
            fail(committed.failure());
            return;
        }
        open.reset();
        pending.clear();
    }
};

RecordStore::RecordStore(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
RecordStore::~RecordStore() {
    // Records finished but not printed (a stopped output) are kept too: a rerun prints them.
    parts_->commit();
}

int refusal_exit_status(const Failure& refusal) {
    return refusal.code == kBusyStore ? kExitStoreBusy : kExitUsage;
}

Result<std::unique_ptr<RecordStore>> RecordStore::open(const std::string& path, Use use,
                                                       std::chrono::milliseconds wait) {
    const auto refused = [](std::string words) { return refused_store(std::move(words)); };
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    const bool exists = std::filesystem::exists(status);
    if (exists && !std::filesystem::is_regular_file(status)) {
        return refused("not a Brevora store (not a regular file)");
    }
    if (!exists && use == Use::replay) {
        return refused("no such file");
    }
    const bool writing = use == Use::write;
    if (writing) {
        // Decided before a request: a run that cannot keep its records would ask for
        // everything, then fail.
        if (Result<void> writable = writable_store(path); !writable) {
            return writable.failure();
        }
    }
    if (!exists) {
        // Created empty; SQLite writes the first page with the schema below.
        std::ofstream created(path, std::ios::app);
        if (!created) {
            return refused("cannot be created");
        }
    }
    // A writer holds the file against other writers; a replay takes the lock only when it
    // is free (then no writer starts while it reads, and it may read the file alone),
    // otherwise it reads beside the writer through SQLite's WAL.
    std::optional<sqlite::FileLock> lock = sqlite::FileLock::take(
        path, writing ? sqlite::FileLock::Kind::exclusive : sqlite::FileLock::Kind::shared,
        writing ? wait : std::chrono::milliseconds(0));
    if (!lock && writing) {
        return Failure{std::string(kBusyStore), "store in use by another run (waited " +
                                                    std::to_string(wait.count() / 1000) + " s)"};
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return refused(error.message());
    }
    bool fresh = size == 0 && !wal_waiting(path);
    if (fresh && !writing) {
        return refused("an empty store");
    }
    // Judged by a connection that cannot write: the last connection to close a WAL
    // database moves the WAL into it, which a file that is not ours must never see.
    Result<sqlite::Database> reader = open_for_reading(path, lock.has_value());
    if (!reader) {
        return refused(reader.failure().words);
    }
    reader->wait_for_locks(wait);
    if (!fresh) {
        Result<bool> judged = judge_store(*reader);
        if (!judged) {
            return judged.failure();
        }
        fresh = *judged;
        if (fresh && !writing) {
            return refused("an empty store");
        }
    }
    Result<sqlite::Database> database = std::move(reader);
    if (writing) {
        database = sqlite::Database::open(path, sqlite::OpenMode::read_write);
        if (!database) {
            return refused(database.failure().words);
        }
        if (database->read_only()) {
            return refused("cannot be written");
        }
        database->wait_for_locks(wait);
        // A commit is in the WAL before the run goes on; the WAL reaches the disk at each
        // checkpoint. A power cut loses at most the last transactions, never a part of one.
        if (Result<void> done = database->execute("PRAGMA synchronous=NORMAL"); !done) {
            return refused(done.failure().words);
        }
    }
    std::int64_t schema = kStoreSchema;
    if (fresh) {
        if (Result<void> done = database->execute("PRAGMA journal_mode=WAL"); !done) {
            return refused(done.failure().words);
        }
        if (Result<void> done = create_store_schema(*database); !done) {
            return refused(done.failure().words);
        }
    } else {
        Result<std::int64_t> version = database->integer("PRAGMA user_version");
        if (!version) {
            return refused(version.failure().words);
        }
        schema = *version;
        if (writing) {
            if (Result<void> done = migrate_store(*database, schema); !done) {
                return refused("cannot bring the store to schema " + std::to_string(kStoreSchema) +
                               " (" + done.failure().words + ")");
            }
            schema = kStoreSchema;
        }
    }
    auto parts = std::make_unique<Parts>(std::move(lock), std::move(*database));
    parts->schema = schema;
    if (Result<void> prepared = parts->prepare(writing); !prepared) {
        return refused("a damaged Brevora store (" + prepared.failure().words + ")");
    }
    return std::unique_ptr<RecordStore>(new RecordStore(std::move(parts)));
}

std::int64_t RecordStore::schema() const {
    return parts_->schema;
}

Result<StoreFacts> RecordStore::facts(const std::string& path) {
    return read_store_facts(parts_->database, path);
}

void RecordStore::keep_bodies(std::size_t most) {
    parts_->body_bytes = most;
}

std::optional<Record> RecordStore::find(const std::string& kind, const std::string& key,
                                        std::int64_t since_ms) {
    // When the shared transaction cannot begin, the lookup runs in one of its own.
    static_cast<void>(parts_->begin());
    sqlite::Statement& find = *parts_->find;
    find.bind(1, key).bind(2, kind).bind(3, since_ms);
    Result<bool> row = find.step();
    std::optional<Record> record;
    if (row && *row) {
        record = record_from_text(find.text(0));
    }
    find.reset();
    parts_->commit_when_due();
    return record;
}

void RecordStore::save(const std::string& kind, const std::string& key, const Record& record,
                       std::vector<Exchange> exchanges) {
    Parts& parts = *parts_;
    if (parts.failure) {
        parts.lost.emplace(record.input, *parts.failure);
        return;
    }
    if (Result<void> begun = parts.begin(); !begun) {
        parts.failure = begun.failure();
        parts.lost.emplace(record.input, begun.failure());
        return;
    }
    keep_out_secrets(exchanges);
    // A savepoint: a record that cannot go in whole leaves the others of the transaction.
    Result<void> done = parts.savepoint->run();
    if (done) {
        sqlite::Statement& add = *parts.add_record;
        add.bind(1, kind).bind(2, key).bind(3, record.input);
        record.result.empty() ? add.bind_null(4) : add.bind(4, record.result);
        record.status > 0 ? add.bind(5, std::int64_t{record.status}) : add.bind_null(5);
        record.error ? add.bind(6, *record.error) : add.bind_null(6);
        add.bind(7, stored_record_text(record)).bind(8, now_ms());
        done = add.run();
    }
    const std::int64_t record_id = parts.database.last_insert_id();
    for (const Exchange& exchange : exchanges) {
        if (!done) {
            break;
        }
        sqlite::Statement& add = *parts.add_exchange;
        add.bind(1, record_id).bind(2, exchange.method).bind(3, exchange.url);
        add.bind(4, exchange.request_headers);
        exchange.status > 0 ? add.bind(5, std::int64_t{exchange.status}) : add.bind_null(5);
        exchange.status > 0 ? add.bind(6, exchange.response_headers) : add.bind_null(6);
        if (parts.body_bytes == 0) {
            add.bind_null(7);
        } else {
            add.bind_blob(7, std::string_view(exchange.body).substr(0, parts.body_bytes));
        }
        if (exchange.failure == TransferFailure::none) {
            add.bind_null(8);
        } else {
            add.bind(8, kept_failure_name(exchange));
        }
        exchange.cookies.empty() ? add.bind_null(9) : add.bind(9, exchange.cookies);
        add.bind(10, exchange.started_ms).bind(11, exchange.duration_ms);
        done = add.run();
    }
    if (done) {
        done = parts.release->run();
    }
    if (!done) {
        // A full disk fails the statements after it too: nothing more is written. The store
        // has failed already: a rollback that fails too has nothing to add.
        static_cast<void>(parts.database.execute("ROLLBACK TO record; RELEASE record"));
        parts.lost.emplace(record.input, done.failure());
        parts.failure = done.failure();
        parts.commit();
        return;
    }
    parts.pending.insert(record.input);
    parts.commit_when_due();
}

Result<void> RecordStore::keep(const std::string& input) {
    Parts& parts = *parts_;
    if (parts.pending.contains(input)) {
        parts.commit();
    }
    if (const auto lost = parts.lost.find(input); lost != parts.lost.end()) {
        return lost->second;
    }
    return {};
}

Result<std::vector<Exchange>> RecordStore::exchanges(const std::string& kind,
                                                     const std::string& key) {
    // When the shared transaction cannot begin, the reading runs in one of its own.
    static_cast<void>(parts_->begin());
    sqlite::Statement& select = *parts_->exchanges;
    select.bind(1, key).bind(2, kind);
    std::vector<Exchange> kept;
    Result<bool> row = select.step();
    for (; row && *row; row = select.step()) {
        Exchange& exchange = kept.emplace_back();
        exchange.method = select.text(0);
        exchange.url = select.text(1);
        exchange.status = static_cast<int>(select.integer(2));
        exchange.response_headers = select.text(3);
        exchange.body = select.text(4);
        if (!select.is_null(5)) {
            read_kept_failure(exchange, select.text(5));
        }
        exchange.cookies = select.text(6);
    }
    select.reset();
    parts_->commit_when_due();
    if (!row) {
        return row.failure();
    }
    return kept;
}

}  // namespace brevora::cli
