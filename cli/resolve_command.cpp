#include "cli/resolve_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "cli/batch_command.h"
#include "cli/chain_follower.h"
#include "cli/exit_status.h"
#include "cli/header_argument.h"
#include "cli/hop_fetch.h"
#include "cli/messages.h"
#include "cli/option_values.h"
#include "cli/record_store.h"
#include "platform/charset/ascii_case.h"
#include "text/control_escape.h"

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

// The options that shape a record, as a store tells records of different runs apart: a
// record made without -L is no answer for a run with it. The output format is not one.
std::string store_kind(const ResolveOptions& options) {
    std::string kind = "resolve";
    if (options.follow) {
        kind += " -L --max-hops " + std::to_string(options.max_hops);
    }
    kind += options.raw ? " --raw" : "";
    kind += options.fail ? " --fail" : "";
    if (options.user_agent) {
        kind += " -A '" + *options.user_agent + "'";
    }
    for (const std::string& header : options.headers) {
        kind += " -H '" + header + "'";
    }
    return kind;
}

std::int64_t oldest_kept_ms(const StoreOptions& options) {
    if (!options.max_age_seconds) {
        return std::numeric_limits<std::int64_t>::min();
    }
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return now.count() - *options.max_age_seconds * 1000;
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
    add_store_options(command, options.store);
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
    if (auto error = check_store_options(options.store)) {
        return error;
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
    const StoreOptions& kept = options.store;
    std::unique_ptr<RecordStore> store;
    if (!kept.path.empty()) {
        auto opened = RecordStore::open(
            kept.path, kept.offline ? RecordStore::Use::replay : RecordStore::Use::write);
        if (const auto* refusal = std::get_if<std::string>(&opened)) {
            tell("--store " + escape_controls(kept.path) + ": " + *refusal);
            return kExitUsage;
        }
        store = std::move(std::get<0>(opened));
    }
    const bool saving = store != nullptr && !kept.offline;
    const std::string kind = store_kind(options);
    const std::int64_t oldest_ms = oldest_kept_ms(kept);
    // Output stops before the first record that could not be kept, so that what was
    // printed is what a rerun finds.
    const auto stop = [&](const Record& record) -> std::optional<std::string> {
        std::optional<std::string> lost = saving ? store->keep(record.input) : std::nullopt;
        if (!lost) {
            return std::nullopt;
        }
        return "--store " + escape_controls(kept.path) + ": cannot keep the record of " +
               escape_controls(record.input) + ": " + *lost;
    };
    return run_over_inputs(common, stop, [&](const InputItem& item) {
        if (saving && !kept.refresh) {
            if (std::optional<Record> found = store->find(kind, item.key, oldest_ms)) {
                found->input = item.text;
                return std::move(*found);
            }
        }
        std::vector<Exchange> exchanges;
        // Every hop gets what is left of the input's time, so that a server dripping its
        // answer, or a chain of slow hops, cannot hold the input longer than --max-time.
        const InputDeadline deadline(options.max_time_seconds);
        // The input's own cookies, in memory only: what one hop sets goes with the later
        // hops of this input and with no other input's.
        curl::CookieJar cookies;
        const HopFetcher fetch = [&](const std::string& url) {
            NetworkSettings hop_settings = settings;
            hop_settings.cookies = &cookies;
            hop_settings.exchanges = saving ? &exchanges : nullptr;
            hop_settings.replay = kept.offline ? store.get() : nullptr;
            // At least 1 ms: 0 would mean no bound.
            hop_settings.total_timeout_ms =
                static_cast<int>(std::max<std::int64_t>(deadline.remaining().count(), 1));
            return fetch_hop(url, hop_settings);
        };
        const ChainRules rules{
            .max_hops = options.max_hops, .fail_status = options.fail, .deadline = &deadline};
        LinkOutcome outcome = options.follow ? follow_chain(item.address, rules, fetch)
                                             : first_hop(item.address, options.raw, fetch, rules);
        Record record = record_of(item.text, std::move(outcome));
        if (saving) {
            store->save(kind, item.key, record, exchanges);
        }
        return record;
    });
}

}  // namespace brevora::cli
