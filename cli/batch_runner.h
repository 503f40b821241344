#pragma once

#include <cstddef>
#include <functional>

#include "cli/input_lines.h"
#include "cli/record.h"

namespace brevora::cli {

// The work one input needs, run on a worker thread. It must touch nothing shared but what
// is safe from several threads at once.
using InputWork = std::function<Record(const InputItem& item)>;
// Receives each record on the calling thread, in input order.
using RecordSink = std::function<void(const Record& record)>;
// Called on the calling thread before it waits for work: the moment to flush output.
using IdleHook = std::function<void()>;

// Inputs seen before are not worked on again; at most this many are remembered.
inline constexpr std::size_t kRememberedInputs = 16384;

// Runs `work` for every input with up to `jobs` at a time on worker threads, and hands
// the records to `sink` in input order as soon as each one and all before it are done.
// Reading stops while the records waiting behind an unfinished one reach 4 x jobs, so
// memory stays bounded however long the input. A repeated input (the same trimmed text)
// gets the first one's record again. Returns the number of records handed out.
std::size_t run_batch(InputSource& inputs, int jobs, const InputWork& work, const RecordSink& sink,
                      const IdleHook& idle);

}  // namespace brevora::cli
