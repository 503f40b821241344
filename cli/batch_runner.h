#pragma once

#include <cstddef>
#include <functional>

#include "cli/input_lines.h"
#include "cli/record.h"

namespace brevora::cli {

// The work one input needs, run on a worker thread. It must touch nothing shared but what
// is safe from several threads at once.
using InputWork = std::function<Record(const InputItem& item)>;
// Receives each record, in input order, on one thread at a time (any of the workers).
using RecordSink = std::function<void(const Record& record)>;
// Called after records were handed out and the next one is not ready yet: the moment to
// flush output. Like the sink, never on two threads at once.
using IdleHook = std::function<void()>;

// Inputs seen before are not worked on again; at most this many are remembered.
inline constexpr std::size_t kRememberedInputs = 16384;

// Runs `work` for every input with up to `jobs` at a time on worker threads (the calling
// thread is one of them), and hands the records to `sink` in input order as soon as each
// one and all before it are done. Reading stops while the records waiting behind an
// unfinished one reach 4 x jobs, so memory stays bounded however long the input. A repeated input
// (the same trimmed text) gets the first one's record again. Returns the number of records handed
// out.
std::size_t run_batch(InputSource& inputs, int jobs, const InputWork& work, const RecordSink& sink,
                      const IdleHook& idle);

}  // namespace brevora::cli
