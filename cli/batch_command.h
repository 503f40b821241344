#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/batch/batch_runner.h"
#include "cli/common_options.h"

namespace brevora::cli {

// Why output must stop before this record (it could not be kept); nothing to go on.
using OutputStop = std::function<std::optional<std::string>(const Record& record)>;

// Runs a working command over its inputs (the arguments, else standard input): the work
// on up to `jobs` threads, each record written to standard output in the chosen format and
// input order, each failure told on standard error ("<input>: <reason>") unless quiet, the
// progress line on a terminal. More than `jobs` inputs are under way only as `extra` lets
// them (work that bounds its own requests in flight). A record `stop` names is not
// written: its reason is told, the batch ends and the exit status is kExitStoreError.
// Returns the exit status.
int run_over_inputs(const CommonOptions& options, const InputWork& work,
                    const ExtraTasks& extra = {}, const OutputStop& stop = {});

}  // namespace brevora::cli
