/*
 * Wires a working command into run_batch: inputs come from the arguments or standard input, the
 * sink writes each record in the chosen format and counts failures, and the idle hook flushes
 * output and redraws the progress line. The exit status comes from whether a before_output check
 * stopped the batch and whether any record failed.
 */
#include "cli/batch_command.h"

#include <iostream>

#include "cli/output/exit_status.h"
#include "cli/output/messages.h"
#include "cli/output/progress_line.h"
#include "cli/output/standard_output.h"

namespace brevora::cli {

int run_over_inputs(const CommonOptions& options, const InputWork& work, const ExtraTasks& extra,
                    const BeforeOutput& before_output) {
    InputSource inputs = options.inputs.empty()
                             ? InputSource(std::cin, options.extract)
                             : InputSource(options.inputs, std::cin, options.extract);
    ProgressLine progress(!options.quiet && stderr_is_terminal(), inputs.total(),
                          stdout_is_terminal());
    std::size_t failed = 0;
    bool stopped = false;
    const auto sink = [&](const Record& record) {
        progress.before_output();
        if (before_output) {
            // A failed check ends the batch before this record is written; earlier output is
            // flushed first so the told words follow it.
            if (Result<void> ready = before_output(record); !ready) {
                flush_output();
                tell(ready.failure().words);
                stopped = true;
                return false;
            }
        }
        if (!write_output(format_record(options.format, record, options.columns))) {
            return false;
        }
        // No result or any flag counts as a failure, so three such among ten records gives
        // kExitSomeFailed.
        if (record.result.empty() || !record.flagged.empty()) {
            ++failed;
            if (!options.quiet) {
                // The message follows the record it belongs to.
                if (!flush_output()) {
                    return false;
                }
                tell(failure_message(record));
            }
        }
        progress.advance();
        return true;
    };
    const auto idle = [&] {
        flush_output();
        progress.after_output();
    };
    const BatchSettings settings{
        .jobs = options.jobs, .keep_hops = options.format == OutputFormat::json, .extra = extra};
    run_batch(inputs, settings, work, sink, idle);
    progress.finish();
    // A stopped batch outranks failed records: stopped with failures still yields kExitStoreError.
    return finish_output(stopped       ? kExitStoreError
                         : failed == 0 ? kExitAllResolved
                                       : kExitSomeFailed);
}

}  // namespace brevora::cli
