#pragma once

#include "cli/batch_runner.h"
#include "cli/common_options.h"

namespace brevora::cli {

// Runs a working command over its inputs (the arguments, else standard input): the work
// on up to `jobs` threads, each record written to standard output in the chosen format and
// input order, each failure told on standard error ("<input>: <reason>") unless quiet, the
// progress line on a terminal. More than `jobs` inputs are under way only as `extra` lets
// them (work that bounds its own requests in flight). Returns the exit status.
int run_over_inputs(const CommonOptions& options, const InputWork& work,
                    const ExtraTasks& extra = {});

}  // namespace brevora::cli
