#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "cli/batch/batch_runner.h"
#include "cli/chain/chain_follower.h"
#include "cli/chain/record.h"
#include "cli/resolve_command.h"

namespace brevora::cli {

// One resolve run: what it reads, keeps and asks through, set up from its options before
// any input, and the job each input is given. The batch runs the jobs as tasks of one
// transfer loop, on its thread: a run is not shared between threads.
class ResolveRun {
public:
    // The run, or why it cannot start: a list that cannot be read (shortener_list.h,
    // link_cleaning.h) or a store refused or in use by another run (record_store.h); the
    // failure's words are the message for standard error.
    static Result<std::unique_ptr<ResolveRun>> set_up(const CommonOptions& common,
                                                      const ResolveOptions& options);
    ~ResolveRun();
    ResolveRun(const ResolveRun&) = delete;
    ResolveRun& operator=(const ResolveRun&) = delete;

    // One input's record: the stored one when the store keeps one of this kind, else its
    // chain followed (offline: replayed from the store), examined as the options ask.
    Record resolve(const InputItem& item);
    // Whether the record about to be printed is in the store as it should be: kept by a
    // run that writes, read whole by one that replays. A failure stops the output there,
    // so that what was printed is what a rerun finds.
    Result<void> kept(const Record& record);
    // The inputs under way beyond -j, for those waiting for busy hosts.
    ExtraTasks extra_tasks();

    struct Parts;

private:
    explicit ResolveRun(std::unique_ptr<Parts> parts);

    // The rules one input's chain follows, within its deadline.
    ChainRules chain_rules(const InputDeadline& deadline) const;
    // What the options read from a record, fresh or kept: cleaning, signals.
    Record examined(Record record) const;

    std::unique_ptr<Parts> parts_;
};

}  // namespace brevora::cli
