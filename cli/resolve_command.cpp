#include "cli/resolve_command.h"

#include <CLI/CLI.hpp>

#include "cli/batch_command.h"
#include "cli/chain_follower.h"
#include "cli/hop_fetch.h"
#include "cli/option_values.h"

namespace brevora::cli {

void add_resolve_options(CLI::App& command, ResolveOptions& options) {
    command.add_flag("-L,--follow", options.follow, "follow the whole chain of redirects");
    command
        .add_option("--max-hops", options.max_hops,
                    "with -L, hops followed at most, 1 to 1000 (default 20)")
        ->check(whole_number(1, 1000))
        ->option_text("N");
    command.add_flag("--raw", options.raw, "without -L, print the Location as the header gives it");
    command.add_flag("--fail", options.fail,
                     "a final page with status 400 or more is a failure, not a result");
}

std::optional<std::string> check_resolve_options(const CLI::App& command,
                                                 const ResolveOptions& options) {
    if (options.raw && options.follow) {
        return "--raw cannot be used with -L: a followed chain ends at an absolute address";
    }
    if (command.count("--max-hops") > 0 && !options.follow) {
        return "--max-hops needs -L: without it one request is made";
    }
    return std::nullopt;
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
