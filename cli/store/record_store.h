#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cli/chain/exchange.h"
#include "cli/chain/record.h"
#include "cli/store/store_facts.h"
#include "cli/store/store_file.h"

namespace brevora::cli {

// A batch's records and the exchanges that made them, in one SQLite file (WAL). Every
// record goes in with its exchanges in one transaction, so a run stopped at any moment
// leaves whole inputs or none. Records finished close together share a transaction (a
// commit writes whole pages: one per record would cost more than the requests), which is
// committed before any of them is printed: what a run printed, a rerun finds. Used from
// one thread.
// The exit status of a run whose store was refused: kExitStoreBusy for a busy one, else a
// usage error.
int refusal_exit_status(const Failure& refusal);

class RecordStore final {
public:
    // write: decided before anything is asked that the file and its folder can be written,
    // and held against other runs that write. replay: opened read-only, beside a run that
    // writes too; nothing is made beside a file that no run writes.
    enum class Use { write, replay };

    // The store, created when the file is absent or empty; or why the file is refused (not
    // a Brevora store, a newer schema, damaged in SQLite's judgement, cannot be written, in
    // use by another run that did not let go within `wait`). A refused file is never
    // modified, and nothing is made beside it.
    static Result<std::unique_ptr<RecordStore>> open(const std::string& path, Use use,
                                                     std::chrono::milliseconds wait = kStoreWait);
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // The newest record kept for this input key made by a run of the same kind (the options
    // that shape a record) no earlier than `since_ms` (ms since 1970 UTC); nothing when none.
    // A record without a response (a failed connection, a lost network) is no answer: it
    // is asked again. A record that cannot be read counts as none.
    std::optional<Record> find(const std::string& kind, const std::string& key,
                               std::int64_t since_ms);
    // Adds the record (of input text `record.input`) and its exchanges to the open
    // transaction, all or nothing; commits when kPendingRecords are waiting or the oldest
    // has waited kPendingTime. Credentials are kept out (keep_out_secrets).
    void save(const std::string& kind, const std::string& key, const Record& record,
              std::vector<Exchange> exchanges);
    // The longest body kept of an exchange saved from now on (longer ones are cut); zero
    // keeps none.
    void keep_bodies(std::size_t most);
    // Before the record of this input is printed: commits it if it waits; the failure that
    // kept it out of the store (SQLite's, as a full disk), when one did. An input never
    // saved succeeds.
    Result<void> keep(const std::string& input);
    // The schema of the file: a run that writes brings an older one to kStoreSchema when
    // it opens it; a replay reads it as it is.
    std::int64_t schema() const;
    // What the store holds (`path` is its file, for its size).
    Result<StoreFacts> facts(const std::string& path);
    // The exchanges of the newest record kept for this input key by a run of this kind, in
    // the order they were made (what --offline replays); none when there is no record, the
    // failure when the store cannot be read. Their headers, body and cookie states are
    // read; the request's lines and times not.
    Result<std::vector<Exchange>> exchanges(const std::string& kind, const std::string& key);

private:
    struct Parts;
    explicit RecordStore(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace brevora::cli
