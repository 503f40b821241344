#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/exchange.h"
#include "cli/hop_fetch.h"
#include "cli/record.h"

namespace brevora::cli {

// The schema this program writes and reads (PRAGMA user_version), and what marks a file
// as a Brevora store (PRAGMA application_id, "Brev"). The man page documents the tables.
inline constexpr std::int64_t kStoreSchema = 1;
inline constexpr std::int64_t kStoreApplicationId = 0x42726576;
// How long a run waits for another run to let go of the store before it gives up.
inline constexpr std::chrono::milliseconds kStorePatience{2000};
// The most records one transaction waits for, and the longest the first of them waits.
inline constexpr std::size_t kPendingRecords = 64;
inline constexpr std::chrono::milliseconds kPendingTime{200};

// A batch's records and the exchanges that made them, in one SQLite file (WAL). Every
// record goes in with its exchanges in one transaction, so a run stopped at any moment
// leaves whole inputs or none. Records finished close together share a transaction (a
// commit writes whole pages: one per record would cost more than the requests), which is
// committed before any of them is printed: what a run printed, a rerun finds. Used from
// one thread.
class RecordStore final : public ExchangeSource {
public:
    enum class Use { write, replay };  // replay: read only, shared with other readers

    // The store, created when the file is absent or empty; or why the file is refused (not
    // a Brevora store, a newer schema, damaged, in use by another run). A refused file is
    // never modified.
    static std::variant<std::unique_ptr<RecordStore>, std::string> open(const std::string& path,
                                                                        Use use);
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
    // has waited kPendingTime.
    void save(const std::string& kind, const std::string& key, const Record& record,
              const std::vector<Exchange>& exchanges);
    // Before the record of this input is printed: commits it if it waits; why it could not
    // be kept, when it could not. Nothing for an input never saved.
    std::optional<std::string> keep(const std::string& input);
    // The answer to the request last kept for this method and address.
    std::optional<HopAnswer> answer(const std::string& method, const std::string& url) override;

private:
    struct Parts;
    explicit RecordStore(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

// A record as the store keeps it (JSON: every field, so that any format can be written
// from it again), and back; nothing when the text is no such record.
std::string stored_record_text(const Record& record);
std::optional<Record> record_from_text(const std::string& text);

}  // namespace brevora::cli
