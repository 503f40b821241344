/*
 * Creates the current store schema and migrates older stores to it. create_store_schema runs the
 * table definitions and sets the marks inside one transaction. For a version below kStoreSchema,
 * migrate_store turns on secure_delete and then, in one transaction, rewrites kinds and records,
 * renames failure words, masks credentials in exchanges, drops an obsolete index and sets the
 * marks. It turns secure_delete off again at the end. update_each is the shared helper that runs
 * one prepared statement for each row of a vector.
 */
#include "cli/store/store_schema.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "cli/store/run_kind.h"
#include "cli/store/secrets_kept_out.h"
#include "cli/store/store_file.h"
#include "cli/store/stored_record.h"
#include "platform/http/transfer_failure.h"

namespace brevora::cli {
namespace {

// Version 2. Times are milliseconds since 1970-01-01 UTC.
constexpr const char* kSchema = R"sql(
CREATE TABLE records (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    key TEXT NOT NULL,
    input TEXT NOT NULL,
    result TEXT,
    status INTEGER,
    error TEXT,
    record TEXT NOT NULL,
    made_ms INTEGER NOT NULL
);
CREATE INDEX records_by_key ON records (key, kind, id);
CREATE TABLE exchanges (
    id INTEGER PRIMARY KEY,
    record_id INTEGER NOT NULL REFERENCES records (id),
    method TEXT NOT NULL,
    url TEXT NOT NULL,
    request_headers TEXT NOT NULL,
    status INTEGER,
    response_headers TEXT,
    body BLOB,
    failure TEXT,
    cookies TEXT,
    started_ms INTEGER NOT NULL,
    duration_ms INTEGER NOT NULL
);
CREATE INDEX exchanges_by_record ON exchanges (record_id);
)sql";

// The words schema 1 kept for each failure: that program's words for it, frozen here, as
// today's words may be reworded.
constexpr std::array<std::pair<std::string_view, TransferFailure>, 19> kSchema1Words{{
    {"no failure", TransferFailure::none},
    {"invalid address", TransferFailure::bad_address},
    {"request could not be made", TransferFailure::refused_request},
    {"could not resolve host", TransferFailure::resolve},
    {"could not connect", TransferFailure::connect},
    {"proxy refused the tunnel", TransferFailure::proxy},
    {"TLS handshake failed", TransferFailure::tls},
    {"certificate not trusted", TransferFailure::certificate},
    {"timed out", TransferFailure::timeout},
    {"no response", TransferFailure::no_response},
    {"too many redirects", TransferFailure::too_many_redirects},
    {"response cut off", TransferFailure::cut_off},
    {"response too large", TransferFailure::too_large},
    {"response header too large", TransferFailure::head_too_large},
    {"could not resolve proxy", TransferFailure::proxy_resolve},
    {"could not connect to proxy", TransferFailure::proxy_connect},
    {"connection reset", TransferFailure::reset},
    {"connect timed out", TransferFailure::connect_timeout},
    {"not in the store", TransferFailure::not_in_store},
}};

Result<void> marks(sqlite::Database& database) {
    return database.execute("PRAGMA application_id=" + std::to_string(kStoreApplicationId) +
                            "; PRAGMA user_version=" + std::to_string(kStoreSchema));
}

// Runs `sql` once for each row of `rows`, its values bound in order.
template <typename Row, typename Bind>
Result<void> update_each(sqlite::Database& database, std::string_view sql,
                         const std::vector<Row>& rows, const Bind& bind) {
    // The statement is prepared once and reused for every row. The first failing run ends the
    // loop, and its failure is returned with the later rows left unapplied.
    Result<sqlite::Statement> update = database.prepare(sql);
    if (!update) {
        return update.failure();
    }
    for (const Row& row : rows) {
        bind(*update, row);
        if (Result<void> done = update->run(); !done) {
            return done;
        }
    }
    return {};
}

// Kinds: structured; the records: the --json line (where --shorteners-only stopped
// reported as that run's output did).
Result<void> migrate_records(sqlite::Database& database) {
    Result<sqlite::Statement> kinds = database.prepare("SELECT DISTINCT kind FROM records");
    if (!kinds) {
        return kinds.failure();
    }
    std::vector<std::pair<std::string, std::string>> renamed;
    int untold = 0;
    for (Result<bool> row = kinds->step(); row && *row; row = kinds->step()) {
        const std::string old = kinds->text(0);
        // A kind that schema_1_run_kind cannot read gets a placeholder, and untold counts up once
        // per such distinct kind. Records that had different unreadable kinds therefore still
        // differ: the first becomes [["resolve"],["schema 1",1]], the next ends in 2.
        const std::optional<RunKind> kind = schema_1_run_kind(old);
        // Numbered, not copied: the old text may hold a credential given with -H.
        renamed.emplace_back(
            old, kind ? run_kind_text(*kind)
                      : "[[\"resolve\"],[\"schema 1\"," + std::to_string(++untold) + "]]");
    }
    Result<void> done = update_each(database, "UPDATE records SET kind = ?1 WHERE kind = ?2",
                                    renamed, [](sqlite::Statement& update, const auto& row) {
                                        update.bind(1, row.second).bind(2, row.first);
                                    });
    if (!done) {
        return done;
    }
    // In slices: a store of millions of records is not read into memory at once.
    Result<sqlite::Statement> records =
        database.prepare("SELECT id, record FROM records WHERE id > ?1 ORDER BY id LIMIT 4096");
    if (!records) {
        return records.failure();
    }
    // Records are paged by id. last starts below every id, each pass reads up to 4096 rows after
    // it, and a pass that reads nothing leaves last equal to first, which ends the loop.
    for (std::int64_t last = -1;;) {
        const std::int64_t first = last;
        std::vector<std::pair<std::int64_t, std::string>> rewritten;
        records->bind(1, last);
        for (Result<bool> row = records->step(); row && *row; row = records->step()) {
            last = records->integer(0);
            // A record text that record_from_text cannot read is not rewritten and stays as
            // stored.
            if (std::optional<Record> record = record_from_text(records->text(1))) {
                record->report_stop = record->stop.has_value();
                rewritten.emplace_back(last, stored_record_text(*record));
            }
        }
        // Reset so the same statement can be bound to the new last and stepped again in the next
        // pass.
        records->reset();
        if (last == first) {
            return {};
        }
        done = update_each(database, "UPDATE records SET record = ?1 WHERE id = ?2", rewritten,
                           [](sqlite::Statement& update, const auto& row) {
                               update.bind(1, row.second).bind(2, row.first);
                           });
        if (!done) {
            return done;
        }
    }
}

// Failures: their names. Credentials: kept out, a slice of records at a time (the numbers
// of cookie states count within one record).
Result<void> migrate_exchanges(sqlite::Database& database) {
    // Each frozen schema-1 phrase is replaced by the current name of its failure. Failure text
    // that matches none of the phrases is left unchanged.
    Result<void> done =
        update_each(database, "UPDATE exchanges SET failure = ?1 WHERE failure = ?2",
                    std::vector(kSchema1Words.begin(), kSchema1Words.end()),
                    [](sqlite::Statement& update, const auto& row) {
                        update.bind(1, transfer_failure_name(row.second)).bind(2, row.first);
                    });
    if (!done) {
        return done;
    }
    Result<sqlite::Statement> exchanges = database.prepare(
        "SELECT id, record_id, request_headers, response_headers, cookies FROM exchanges "
        "WHERE record_id > ?1 AND record_id <= ?1 + 4096 ORDER BY record_id, id");
    // The highest record_id sets where slicing ends. coalesce makes an empty table give 0, so the
    // loop below never runs.
    Result<std::int64_t> most = database.integer(
        "SELECT coalesce(max(record_id), 0) "
        "FROM exchanges");
    if (!exchanges || !most) {
        return !exchanges ? exchanges.failure() : most.failure();
    }
    // Each slice covers record_id values in (from, from + 4096]. With most = 5000, from 0 reads
    // ids 1 to 4096 and from 4096 reads 4097 to 8192, then the loop stops. Slicing by record keeps
    // all of one record's exchanges in the same slice.
    for (std::int64_t from = 0; from < *most; from += 4096) {
        std::vector<std::pair<std::int64_t, Exchange>> all;
        std::vector<Exchange> record;
        std::vector<std::int64_t> ids;
        std::int64_t record_id = -1;
        // Masks one record's exchanges together, so cookie-state numbers restart for each record,
        // then pairs each exchange with its row id. When nothing has been gathered, as on the
        // first row, it adds nothing.
        const auto flush = [&] {
            keep_out_secrets(record);
            for (std::size_t i = 0; i < record.size(); ++i) {
                all.emplace_back(ids[i], std::move(record[i]));
            }
            record.clear();
            ids.clear();
        };
        exchanges->bind(1, from);
        for (Result<bool> row = exchanges->step(); row && *row; row = exchanges->step()) {
            // Rows come ordered by record_id, so a new record_id means the previous record's
            // exchanges are all gathered.
            if (exchanges->integer(1) != record_id) {
                flush();
                record_id = exchanges->integer(1);
            }
            ids.push_back(exchanges->integer(0));
            // Only the three columns that can hold credentials are loaded, and only those are
            // written back.
            record.push_back({.request_headers = exchanges->text(2),
                              .response_headers = exchanges->text(3),
                              .cookies = exchanges->text(4)});
        }
        exchanges->reset();
        flush();
        // The CASE expressions leave a NULL response_headers or cookies column NULL, whatever text
        // was read and masked for it.
        done = update_each(
            database,
            "UPDATE exchanges SET request_headers = ?1, response_headers = CASE WHEN "
            "response_headers IS NULL THEN NULL ELSE ?2 END, cookies = CASE WHEN cookies IS "
            "NULL THEN NULL ELSE ?3 END WHERE id = ?4",
            all, [](sqlite::Statement& update, const auto& row) {
                update.bind(1, row.second.request_headers)
                    .bind(2, row.second.response_headers)
                    .bind(3, row.second.cookies)
                    .bind(4, row.first);
            });
        if (!done) {
            return done;
        }
    }
    return {};
}

}  // namespace

Result<void> create_store_schema(sqlite::Database& database) {
    // The commit is reached only when both the tables and the marks were made; otherwise the first
    // failure is returned and commit is never called.
    sqlite::Transaction transaction(database);
    Result<void> done = transaction.begun();
    if (done) {
        done = database.execute(kSchema);
    }
    if (done) {
        done = marks(database);
    }
    return !done ? done : transaction.commit();
}

Result<void> migrate_store(sqlite::Database& database, std::int64_t version) {
    if (version >= kStoreSchema) {
        return {};
    }
    // What a migration replaces must not stay readable in the pages it frees.
    if (Result<void> done = database.execute("PRAGMA secure_delete=ON"); !done) {
        return done;
    }
    // Steps run in a fixed order with the marks last, so a failure at any step skips the commit
    // and leaves the schema number where it was.
    sqlite::Transaction transaction(database);
    Result<void> done = transaction.begun();
    if (done) {
        done = migrate_records(database);
    }
    if (done) {
        done = migrate_exchanges(database);
    }
    // Offline replay reads a record's own exchanges now, not the newest of an address.
    if (done) {
        done = database.execute("DROP INDEX IF EXISTS exchanges_by_request");
    }
    if (done) {
        done = marks(database);
    }
    if (done) {
        done = transaction.commit();
    }
    // Left on, it would only slow later deletes: its failure is no failure of the migration.
    static_cast<void>(database.execute("PRAGMA secure_delete=OFF"));
    return done;
}

}  // namespace brevora::cli
