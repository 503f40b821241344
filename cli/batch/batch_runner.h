#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "cli/batch/input_lines.h"
#include "cli/chain/record.h"

namespace brevora::cli {

// The work one input needs. It runs as a task of a transfer loop on the calling thread:
// it must not block other than in the clients' exchanges (while it does, nothing else
// moves).
using InputWork = std::function<Record(const InputItem& item)>;
// Receives each record on the calling thread, in input order; false stops the batch (no
// further input is taken; the work under way ends first).
using RecordSink = std::function<bool(const Record& record)>;
// Called on the calling thread after records were handed out, once the batch is about to
// wait (for an exchange, a host, the next input) or kIdleEvery after the last call while
// it never waits: the moment to flush output. Not after every record: a batch answered from
// memory or a store would pay a write for every few records.
using IdleHook = std::function<void()>;
inline constexpr std::chrono::milliseconds kIdleEvery{100};

// Inputs seen before are not worked on again. Their records are remembered up to this
// many bytes, counted as the text they hold and a fixed cost per input; the oldest are
// forgotten first, and a record larger than the whole budget is not remembered at all.
inline constexpr std::size_t kRememberedBytes = 8 * 1024 * 1024;
// Records finished behind an unfinished one wait, up to this many bytes and this many
// records; no further input is taken while either is reached.
inline constexpr std::size_t kWaitingBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kWaitingRecords = 4096;
// Inputs read ahead of the work, up to this many bytes (and 4 x jobs of them).
inline constexpr std::size_t kReadAheadBytes = 1024 * 1024;

// Inputs under way beyond `jobs`, for work that bounds its own requests in flight (a
// host gate) and can tell when the inputs under way leave room unused (they wait for busy
// hosts): then up to `most` inputs are under way.
struct ExtraTasks {
    int most = 0;
    // Asked with the number of inputs under way before each one taken beyond `jobs`.
    std::function<bool(std::size_t under_way)> room{};
};

struct BatchSettings {
    int jobs = 8;
    // Whether the records handed out again for repeated inputs need their hops (JSON
    // writes them; the other formats write the result alone).
    bool keep_hops = true;
    ExtraTasks extra{};
};

// Runs `work` for every input with up to `jobs` at a time, their exchanges sharing one
// event loop (see curl::TransferLoop), and hands the records to `sink` in input order as
// soon as each one and all before it are done. Inputs are read ahead on a thread of their
// own; while output waits (on a slow link, or a sink that blocks), what is read and held
// stays within the bounds above, however long the input. A repeated input (the same
// comparison_key) gets the first one's record again, with its own input text. An input
// that carries an error gets an empty record with that error, without work. Returns the
// number of records handed out.
std::size_t run_batch(InputSource& inputs, const BatchSettings& settings, const InputWork& work,
                      const RecordSink& sink, const IdleHook& idle);

}  // namespace brevora::cli
