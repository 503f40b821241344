#include "cli/resolve_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>

#include "cli/batch_command.h"
#include "cli/chain_follower.h"
#include "cli/hop_fetch.h"
#include "cli/option_values.h"

namespace brevora::cli {

void add_resolve_options(CLI::App& command, ResolveOptions& options) {
    command.add_flag("-L,--follow", options.follow,
                     "follow the whole chain of redirects; the final page is the result, "
                     "whatever its status, unless --fail");
    command
        .add_option("--max-hops", options.max_hops,
                    "with -L, hops followed at most, 1 to 1000 (default 20)")
        ->transform(whole_number(1, 1000))
        ->option_text("N");
    command.add_flag("--raw", options.raw, "without -L, print the Location as the header gives it");
    command
        .add_option("--max-time", options.max_time_seconds,
                    "the whole of one input, every hop included, 1 to 86400 (default 60)")
        ->transform(whole_number(1, 86400))
        ->option_text("SECONDS");
    command.add_flag("--fail", options.fail,
                     "a final page with status 400 or more is a failure, not a result");
    command.add_flag("--no-script", options.no_script,
                     "with -L, a page relocating by script (location.href = '...') is the end "
                     "of the chain, not a hop");
    command.add_flag("--canonical", options.canonical,
                     "with -L, the result is the address the final page names as its own "
                     "(<link rel=\"canonical\"> or og:url), where it names one");
}

std::optional<std::string> check_resolve_options(const CLI::App& command,
                                                 const ResolveOptions& options) {
    if (options.raw && options.follow) {
        return "--raw cannot be used with -L: a followed chain ends at an absolute address";
    }
    if (command.count("--max-hops") > 0 && !options.follow) {
        return "--max-hops needs -L: without it one request is made";
    }
    if (options.no_script && !options.follow) {
        return "--no-script needs -L: without it no page is read";
    }
    if (options.canonical && !options.follow) {
        return "--canonical needs -L: without it no page is read";
    }
    return std::nullopt;
}

int run_resolve(const CommonOptions& common, const ResolveOptions& options) {
    const NetworkSettings settings{common.timeout_seconds, common.proxy, common.insecure};
    return run_over_inputs(common, [&](const InputItem& item) {
        // Every hop gets what is left of the input's time, so that a server dripping its
        // answer, or a chain of slow hops, cannot hold the input longer than --max-time.
        const InputDeadline deadline(options.max_time_seconds);
        const HopFetcher fetch = [&](const std::string& url) {
            NetworkSettings hop_settings = settings;
            // At least 1 ms: 0 would mean no bound.
            hop_settings.total_timeout_ms =
                static_cast<int>(std::max<std::int64_t>(deadline.remaining().count(), 1));
            return fetch_hop(url, hop_settings);
        };
        const ChainRules rules{.max_hops = options.max_hops,
                               .fail_status = options.fail,
                               .deadline = &deadline,
                               .script = !options.no_script,
                               .canonical = options.canonical};
        LinkOutcome outcome = options.follow ? follow_chain(item.address, rules, fetch)
                                             : first_hop(item.address, options.raw, fetch, rules);
        return record_of(item.text, std::move(outcome));
    });
}

}  // namespace brevora::cli
