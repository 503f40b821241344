#pragma once

#include <cstddef>
#include <functional>

#include "cli/input_lines.h"
#include "cli/record.h"

namespace brevora::cli {

// The work one input needs. It runs as a task of a transfer loop on the calling thread:
// it must not block other than in the clients' exchanges (while it does, nothing else
// moves).
using InputWork = std::function<Record(const InputItem& item)>;
// Receives each record on the calling thread, in input order.
using RecordSink = std::function<void(const Record& record)>;
// Called on the calling thread after records were handed out and the next one is not
// ready yet: the moment to flush output.
using IdleHook = std::function<void()>;

// Inputs seen before are not worked on again; at most this many are remembered.
inline constexpr std::size_t kRememberedInputs = 16384;

// Runs `work` for every input with up to `jobs` at a time, their exchanges sharing one
// event loop (see curl::TransferLoop), and hands the records to `sink` in input order as
// soon as each one and all before it are done. Inputs are read ahead on a thread of their
// own, at most 4 x jobs of them, and no more are taken while the records waiting behind an
// unfinished one reach 4 x jobs, so memory stays bounded however long the input. A repeated input
// (the same trimmed text) gets the first one's record again. Returns the number of records handed
// out.
std::size_t run_batch(InputSource& inputs, int jobs, const InputWork& work, const RecordSink& sink,
                      const IdleHook& idle);

}  // namespace brevora::cli
