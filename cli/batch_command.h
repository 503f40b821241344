#pragma once

#include <functional>

#include "base/result.h"
#include "cli/batch/batch_runner.h"
#include "cli/common_options.h"

namespace brevora::cli {

// What must hold before a record is written (it is in the store): a failure stops the
// output before it.
using BeforeOutput = std::function<Result<void>(const Record& record)>;

// Runs a working command over its inputs (the arguments, else standard input): the work
// on up to `jobs` threads, each record written to standard output in the chosen format and
// input order, each failure told on standard error ("<input>: <reason>") unless quiet, the
// progress line on a terminal. More than `jobs` inputs are under way only as `extra` lets
// them (work that bounds its own requests in flight). A record `before_output` fails is
// not written: its words are told, the batch ends and the exit status is kExitStoreError.
// Returns the exit status.
int run_over_inputs(const CommonOptions& options, const InputWork& work,
                    const ExtraTasks& extra = {}, const BeforeOutput& before_output = {});

}  // namespace brevora::cli
