#include "cli/resolve_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>

#include "cli/batch_command.h"
#include "cli/chain_follower.h"
#include "cli/exit_status.h"
#include "cli/header_argument.h"
#include "cli/hop_fetch.h"
#include "cli/link_cleaning.h"
#include "cli/option_values.h"
#include "platform/charset/ascii_case.h"

namespace brevora::cli {

namespace {

// The user's lines for every hop. As curl's, a -H naming User-Agent (or removing it) wins
// over -A.
curl::HeaderLines own_headers(const ResolveOptions& options) {
    curl::HeaderLines lines;
    bool agent_named = false;
    for (const std::string& argument : options.headers) {
        HeaderArgument header = read_header_argument(argument);
        agent_named = agent_named || equal_ignoring_ascii_case(header.name, "User-Agent");
        lines.emplace_back(std::move(header.name), std::move(header.value));
    }
    if (options.user_agent && !agent_named) {
        lines.emplace(lines.begin(), "User-Agent", *options.user_agent);
    }
    return lines;
}

}  // namespace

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
    command
        .add_option_function<std::string>(
            "-A,--user-agent", [&options](const std::string& text) { options.user_agent = text; },
            "send this User-Agent with every hop (empty: none)")
        ->option_text("TEXT");
    command
        .add_option("-H,--header", options.headers,
                    "send this line with every hop, after the default ones, replacing a default "
                    "of that name; 'Name:' alone removes it; repeatable")
        ->allow_extra_args(false)
        ->option_text("'NAME: VALUE'");
    command
        .add_option_function<std::string>(
            "--noproxy", [&options](const std::string& hosts) { options.no_proxy = hosts; },
            "reach these hosts directly, whatever the proxy: comma separated, '*' for all (in "
            "place of no_proxy)")
        ->option_text("HOSTS");
    command.add_flag("--chain", options.chain,
                     "with -L, write every address of the chain on the input's line, tab "
                     "separated: the input first, the result last (empty when none)");
    command.add_flag("--status", options.status,
                     "write the final HTTP status as one more field (empty when no response "
                     "came): result, status; with --tsv input, result, status; with --chain "
                     "after the result");
    command.add_flag("--clean", options.clean,
                     "take tracking out of the result printed: unwrap known click-through "
                     "addresses and remove tracking parameters (utm_*, fbclid, ...), without a "
                     "request; the addresses requested stay as they are");
    command.add_flag("--clean-hops", options.clean_hops,
                     "clean each address before it is requested too (implies --clean)");
    command
        .add_option("--rules", options.rules_file,
                    "also clean by the rules in this ClearURLs-format JSON file (with --clean "
                    "or --clean-hops)")
        ->check(CLI::ExistingFile)
        ->option_text("FILE");
}

std::optional<std::string> check_resolve_options(const CLI::App& command,
                                                 const ResolveOptions& options) {
    if (options.raw && options.follow) {
        return "--raw cannot be used with -L: a followed chain ends at an absolute address";
    }
    if (command.count("--max-hops") > 0 && !options.follow) {
        return "--max-hops needs -L: without it one request is made";
    }
    if (options.chain && !options.follow) {
        return "--chain needs -L: without it the chain is the input and its Location (--tsv)";
    }
    if (options.chain && command.count("--json") > 0) {
        return "--chain cannot be used with --json: a JSON record holds every hop";
    }
    if (options.status && command.count("--json") > 0) {
        return "--status cannot be used with --json: a JSON record holds the status";
    }
    if (!options.rules_file.empty() && !options.clean && !options.clean_hops) {
        return "--rules needs --clean or --clean-hops: the rules are for cleaning";
    }
    if (options.user_agent) {
        if (auto error = user_agent_error(*options.user_agent)) {
            return "-A: " + *error;
        }
    }
    for (const std::string& argument : options.headers) {
        if (const HeaderArgument header = read_header_argument(argument); header.error) {
            return "-H: " + *header.error;
        }
    }
    return std::nullopt;
}

int run_resolve(const CommonOptions& given, const ResolveOptions& options) {
    CommonOptions common = given;
    common.columns = {.chain = options.chain, .status = options.status};
    NetworkSettings settings{common.timeout_seconds, common.proxy, common.insecure};
    settings.headers = own_headers(options);
    // As curl: --proxy, else the environment's; --noproxy, else no_proxy.
    settings.proxy_from_environment = true;
    settings.no_proxy = options.no_proxy;
    std::optional<CleaningLists> cleaning;
    if (options.clean || options.clean_hops) {
        cleaning = load_cleaning_lists(options.rules_file);
        if (!cleaning) {
            return kExitUsage;
        }
    }
    const auto clean_before_request = [&](const std::string& address) {
        return clean_address(*cleaning, address).address;
    };
    return run_over_inputs(common, [&](const InputItem& item) {
        // Every hop gets what is left of the input's time, so that a server dripping its
        // answer, or a chain of slow hops, cannot hold the input longer than --max-time.
        const InputDeadline deadline(options.max_time_seconds);
        // The input's own cookies, in memory only: what one hop sets goes with the later
        // hops of this input and with no other input's.
        curl::CookieJar cookies;
        const HopFetcher fetch = [&](const std::string& url) {
            NetworkSettings hop_settings = settings;
            hop_settings.cookies = &cookies;
            // At least 1 ms: 0 would mean no bound.
            hop_settings.total_timeout_ms =
                static_cast<int>(std::max<std::int64_t>(deadline.remaining().count(), 1));
            return fetch_hop(url, hop_settings);
        };
        ChainRules rules{
            .max_hops = options.max_hops, .fail_status = options.fail, .deadline = &deadline};
        if (options.clean_hops) {
            rules.before_request = clean_before_request;
        }
        LinkOutcome outcome = options.follow ? follow_chain(item.address, rules, fetch)
                                             : first_hop(item.address, options.raw, fetch, rules);
        Record record = record_of(item.text, std::move(outcome));
        if (cleaning) {
            clean_result(*cleaning, record);
        }
        return record;
    });
}

}  // namespace brevora::cli
