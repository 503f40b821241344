#include "cli/batch_command.h"

#include <cstdio>
#include <iostream>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/progress_line.h"

namespace brevora::cli {

int run_over_inputs(const CommonOptions& options, const InputWork& work) {
    InputSource inputs =
        options.inputs.empty() ? InputSource(std::cin) : InputSource(options.inputs);
    ProgressLine progress(!options.quiet && stderr_is_terminal(), inputs.total());
    std::size_t failed = 0;
    const auto sink = [&](const Record& record) {
        const std::string line = format_record(options.format, record);
        std::fwrite(line.data(), 1, line.size(), stdout);
        if (record.result.empty()) {
            ++failed;
            if (!options.quiet) {
                std::fflush(stdout);  // the message follows the record it belongs to
                tell(failure_message(record));
            }
        }
        progress.advance();
    };
    const auto flush = [] { std::fflush(stdout); };
    run_batch(inputs, options.jobs, work, sink, flush);
    std::fflush(stdout);
    progress.finish();
    return failed == 0 ? kExitAllResolved : kExitSomeFailed;
}

}  // namespace brevora::cli
