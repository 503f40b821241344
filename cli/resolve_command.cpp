#include "cli/resolve_command.h"

#include <CLI/CLI.hpp>

#include "cli/batch_command.h"
#include "cli/chain_follower.h"
#include "cli/hop_fetch.h"

namespace brevora::cli {

void add_resolve_options(CLI::App& command, ResolveOptions& options) {
    command.add_flag("-L,--follow", options.follow, "follow the whole chain of redirects");
    command
        .add_option("--max-hops", options.max_hops, "hops followed at most, 1 to 1000 (default 20)")
        ->check(CLI::Range(1, 1000))
        ->option_text("N");
    command.add_flag("--raw", options.raw, "print the Location as the header gives it");
}

int run_resolve(const CommonOptions& common, const ResolveOptions& options) {
    const NetworkSettings settings{common.timeout_seconds, common.proxy, common.insecure};
    const HopFetcher fetch = [settings](const std::string& url) {
        return fetch_hop(url, settings);
    };
    return run_over_inputs(common, [&](const InputItem& item) {
        LinkOutcome outcome = options.follow ? follow_chain(item.address, options.max_hops, fetch)
                                             : first_hop(item.address, options.raw, fetch);
        return Record{item.text, std::move(outcome.result), outcome.status, std::move(outcome.hops),
                      std::move(outcome.error)};
    });
}

}  // namespace brevora::cli
