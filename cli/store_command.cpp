/*
 * Registers and runs the store info command: it opens FILE for replay, asks the store for its
 * facts and prints them as text or as one JSON object.
 */
#include "cli/store_command.h"

#include <CLI/CLI.hpp>

#include "cli/output/exit_status.h"
#include "cli/output/messages.h"
#include "cli/output/standard_output.h"
#include "cli/store/record_store.h"
#include "cli/store/store_facts.h"
#include "text/control_escape.h"

namespace brevora::cli {

void add_store_info_options(CLI::App& command, StoreInfoOptions& options) {
    command.add_flag("--json", options.json, "write one JSON object");
    command.add_option("FILE", options.path, "the --store file")->required()->option_text(" ");
}

int run_store_info(const StoreInfoOptions& options) {
    Result<std::unique_ptr<RecordStore>> opened =
        RecordStore::open(options.path, RecordStore::Use::replay);
    // An open failure carries its own exit status; the path is escaped because it is echoed as
    // given.
    if (!opened) {
        tell(escape_controls(options.path) + ": " + opened.failure().words);
        return refusal_exit_status(opened.failure());
    }
    Result<StoreFacts> facts = (*opened)->facts(options.path);
    if (!facts) {
        tell(escape_controls(options.path) + ": " + facts.failure().words);
        // A store that opens but whose facts cannot be read exits as a usage error.
        return kExitUsage;
    }
    write_output(options.json ? facts_json(*facts) : facts_text(*facts));
    return finish_output(kExitAllResolved);
}

}  // namespace brevora::cli
