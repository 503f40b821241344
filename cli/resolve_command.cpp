#include "cli/resolve_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "cli/batch_command.h"
#include "cli/chain/chain_follower.h"
#include "cli/chain/exchange_replay.h"
#include "cli/chain/hop_attempts.h"
#include "cli/chain/hop_fetch.h"
#include "cli/credential_lines.h"
#include "cli/header_argument.h"
#include "cli/option_values.h"
#include "cli/output/exit_status.h"
#include "cli/output/messages.h"
#include "cli/politeness/host_gate.h"
#include "cli/review/link_cleaning.h"
#include "cli/review/record_signals.h"
#include "cli/signals/data_files.h"
#include "cli/signals/shortener_list.h"
#include "cli/store/record_store.h"
#include "cli/store/run_kind.h"
#include "platform/charset/ascii.h"
#include "platform/http/sha256.h"
#include "text/control_escape.h"

namespace brevora::cli {
namespace {

// Inputs under way per request in flight at most: while those under way wait for busy
// hosts (their slots, rate, hold) and leave slots unused, further inputs start, so that
// inputs to other hosts go on.
constexpr int kTasksPerJob = 4;

}  // namespace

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

// A file's content as a kind counts it; a file that cannot be read counts as empty (the
// run then stops before its first input, when the lists are read).
std::string content_digest(const std::filesystem::path& path) {
    return sha256_hex(read_whole_file(path).text);
}

// The options that shape a record, as a store tells records of different runs apart: a
// record made without -L is no answer for a run with it. The files that shape one count
// by their content: the lists --clean-hops and --shorteners-only read.
std::string store_kind(const ResolveOptions& options) {
    RunKind kind{.follow = options.follow,
                 .max_hops = options.max_hops,
                 .raw = options.raw,
                 .fail = options.fail,
                 .user_agent = options.user_agent,
                 .headers = options.headers,
                 .location_trusted = options.location_trusted,
                 .head = options.head,
                 .no_script = options.no_script,
                 .canonical = options.canonical,
                 .clean_hops = options.clean_hops,
                 .shorteners_only = options.shorteners_only,
                 .files = {}};
    const std::filesystem::path data = data_folder();
    if (options.clean_hops) {
        kind.files.emplace_back("tracking-parameters.txt",
                                content_digest(data / "tracking-parameters.txt"));
    }
    if (options.clean_hops || options.shorteners_only) {
        kind.files.emplace_back("wrapper-links.txt", content_digest(data / "wrapper-links.txt"));
    }
    if (options.clean_hops && !options.rules_file.empty()) {
        kind.files.emplace_back("--rules", content_digest(options.rules_file));
    }
    if (options.shorteners_only) {
        kind.files.emplace_back("--shorteners", content_digest(options.shorteners_file.empty()
                                                                   ? installed_shortener_file()
                                                                   : options.shorteners_file));
    }
    return run_kind_text(kind);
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
                    "of that name; 'Name:' alone removes it; repeatable. Authorization, Cookie "
                    "and Proxy-Authorization lines go only to the input's own scheme, host and "
                    "port")
        ->allow_extra_args(false)
        ->option_text("'NAME: VALUE'");
    command.add_flag("--location-trusted", options.location_trusted,
                     "send the -H lines named Authorization, Cookie or Proxy-Authorization to "
                     "every host of the chain, not only to the input's own");
    command
        .add_option_function<std::string>(
            "--noproxy", [&options](const std::string& hosts) { options.no_proxy = hosts; },
            "reach these hosts directly, whatever the proxy: comma separated, '*' for all (in "
            "place of no_proxy)")
        ->option_text("HOSTS");
    command.add_flag("--chain", options.chain,
                     "with -L, write every address of the chain on the input's line, tab "
                     "separated: the input first, the result last (empty when none)");
    command.add_flag("--flags", options.flags,
                     "write the signals of every hop and the result (see 'brevora-cli check "
                     "--help'): after a plain result in brackets, a last TSV field, flags in "
                     "JSON");
    command
        .add_option("--fail-on", options.fail_on,
                    "an input whose chain shows any of these flags is a failure: comma "
                    "separated names")
        ->option_text("FLAG,...");
    command
        .add_option("--shorteners", options.shorteners_file,
                    "the known shortener hosts, one a line, in place of the installed list")
        ->option_text("FILE");
    command.add_flag("--shorteners-only", options.shorteners_only,
                     "with -L, follow hops only while the address is on a known shortener "
                     "host: the first address on another host is the result, never requested");
    command.add_flag("--status", options.status,
                     "write the final HTTP status as one more field (empty when no response "
                     "came): result, status; with --tsv input, result, status; with --chain "
                     "after the result");
    command.add_flag("--no-script", options.no_script,
                     "with -L, a page relocating by script (location.href = '...') is the end "
                     "of the chain, not a hop");
    command.add_flag("--canonical", options.canonical,
                     "with -L, the result is the address the final page names as its own "
                     "(<link rel=\"canonical\"> or og:url), where it names one");
    command.add_flag("-I,--head", options.head,
                     "ask each hop with HEAD; a 405 or 501 answer is asked again with GET");
    command
        .add_option("--retries", options.retries,
                    "asks again after a 429 or 503 with Retry-After (waiting as it says; "
                    "asked for more than 60 s, the input fails) or a reset or timed-out connect "
                    "(after 0.5 s, then 1 s ...), 0 to 100 times a hop (default 2; 0: never); a "
                    "429 left after them fails the input")
        ->transform(whole_number(0, 100))
        ->option_text("N");
    command
        .add_option("--per-host", options.per_host,
                    "requests in flight to one host name at most, 1 to 1024 (default 4)")
        ->transform(whole_number(1, 1024))
        ->option_text("N");
    command
        .add_option("--rate", options.rate,
                    "requests a second to one host name at most, 0.001 to 100000 (default: "
                    "no bound)")
        ->transform(decimal_number(0.001, 100000, "0.001 to 100000"))
        ->option_text("R");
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
    add_store_options(command, options.store);
}

std::optional<std::string> check_resolve_options(const CLI::App& command, ResolveOptions& options) {
    if (!options.fail_on.empty()) {
        SignalList list = read_signal_list(options.fail_on);
        if (!list.error.empty()) {
            return "--fail-on: " + list.error;
        }
        options.failing = list.set;
    }
    if (auto broken = broken_rule(command, kResolveRules)) {
        return broken;
    }
    if (auto broken = broken_rule(command, kStoreRules)) {
        return broken;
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
    common.columns = {.chain = options.chain, .status = options.status, .flags = options.flags};
    const bool signals = options.flags || !options.failing.empty();
    std::optional<ShortenerList> shorteners;
    if (signals || options.shorteners_only || !options.shorteners_file.empty()) {
        const std::string file =
            options.shorteners_file.empty() ? installed_shortener_file() : options.shorteners_file;
        std::string error;
        shorteners = read_shortener_file(file, error);
        if (!shorteners) {
            tell(options.shorteners_file.empty() ? "the installed list of shorteners: " + error +
                                                       " (--shorteners FILE reads one)"
                                                 : "--shorteners: " + error);
            return kExitUsage;
        }
    }
    NetworkSettings settings{.timeout_seconds = common.timeout_seconds,
                             .proxy = common.proxy,
                             .insecure = common.insecure};
    settings.headers = own_headers(options);
    // As curl: --proxy, else the environment's; --noproxy, else no_proxy.
    settings.proxy_from_environment = true;
    settings.no_proxy = options.no_proxy;
    const StoreOptions& kept = options.store;
    std::unique_ptr<RecordStore> store;
    if (!kept.path.empty()) {
        const std::chrono::seconds wait =
            kept.wait_seconds ? std::chrono::seconds(*kept.wait_seconds) : kStoreWait;
        auto opened = RecordStore::open(
            kept.path, kept.offline ? RecordStore::Use::replay : RecordStore::Use::write, wait);
        if (const auto* refusal = std::get_if<StoreRefusal>(&opened)) {
            tell("--store " + escape_controls(kept.path) + ": " + refusal->reason);
            return refusal->busy ? kExitStoreBusy : kExitUsage;
        }
        store = std::move(std::get<0>(opened));
        // A replay writes nothing, not even what a migration would.
        if (store->schema() < kStoreSchema) {
            tell("--store " + escape_controls(kept.path) + ": a store of schema " +
                 std::to_string(store->schema()) + ", which --offline cannot bring to schema " +
                 std::to_string(kStoreSchema) + ": a run without it does");
            return kExitUsage;
        }
        store->keep_bodies(kept.body_bytes.value_or(kHopBodyBytes));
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
    std::optional<CleaningLists> cleaning;
    // --shorteners-only unwraps a known click-through address offline, as --clean does.
    if (options.clean || options.clean_hops || options.shorteners_only) {
        cleaning = load_cleaning_lists(options.rules_file);
        if (!cleaning) {
            return kExitUsage;
        }
    }
    const auto before_request = [&](const std::string& address) -> std::string {
        if (options.clean_hops) {
            return clean_address(*cleaning, address).address;
        }
        // A wrapper is no shortener, yet it names its target without being asked.
        if (options.shorteners_only && !on_shortener_host(address, *shorteners)) {
            return unwrap_offline(*cleaning, address).value_or(address);
        }
        return address;
    };
    // The gate, not the number of tasks, bounds the requests in flight: inputs waiting for
    // a busy or held host wait on tasks of their own, so that the others go on.
    HostGate gate({.in_flight = common.jobs, .per_host = options.per_host, .rate = options.rate});
    const AttemptRules attempts{.head = options.head, .retries = options.retries};
    // What the rules read from the chain, for fresh and kept records alike.
    const auto examined = [&](Record record) {
        record.report_stop = options.shorteners_only;
        if (options.clean || options.clean_hops) {
            clean_result(*cleaning, record);
        }
        if (signals) {
            add_record_signals(record, &*shorteners, options.failing);
        }
        return record;
    };
    const auto work = [&](const InputItem& item) {
        if (saving && !kept.refresh) {
            if (std::optional<Record> found = store->find(kind, item.key, oldest_ms)) {
                found->input = item.text;
                return examined(std::move(*found));
            }
        }
        // Offline, the input's own record is replayed, its exchanges in their order.
        std::optional<ExchangeReplay> replay;
        if (kept.offline) {
            replay.emplace(store->exchanges(kind, item.key));
        }
        std::vector<Exchange> exchanges;
        // Every hop gets what is left of the input's time, so that a server dripping its
        // answer, or a chain of slow hops, cannot hold the input longer than --max-time.
        const InputDeadline deadline(options.max_time_seconds);
        // The input's own cookies, in memory only: what one hop sets goes with the later
        // hops of this input and with no other input's.
        curl::CookieJar cookies;
        // The input's first request: its origin alone gets the user's credential lines.
        std::string first_url;
        const HopFetcher fetch = [&](const std::string& url) {
            if (first_url.empty()) {
                first_url = url;
            }
            if (replay) {
                return replay_hop(url, settings, attempts, *replay);
            }
            NetworkSettings input_settings = settings;
            input_settings.headers =
                lines_for_hop(settings.headers, first_url, url, options.location_trusted);
            input_settings.cookies = &cookies;
            input_settings.exchanges = saving ? &exchanges : nullptr;
            return fetch_hop_politely(url, input_settings, attempts, gate, deadline);
        };
        ChainRules rules{.max_hops = options.max_hops,
                         .fail_status = options.fail,
                         .deadline = &deadline,
                         .script = !options.no_script,
                         .canonical = options.canonical,
                         .timeout_seconds = common.timeout_seconds};
        if (options.clean_hops || options.shorteners_only) {
            rules.before_request = before_request;
        }
        if (options.shorteners_only) {
            rules.stop_before = [&](const std::string& address) -> std::optional<std::string> {
                if (on_shortener_host(address, *shorteners)) {
                    return std::nullopt;
                }
                return std::string(kNotAShortener);
            };
        }
        LinkOutcome outcome = options.follow
                                  ? follow_chain(requestable(item.read), rules, fetch)
                                  : first_hop(requestable(item.read), options.raw, fetch, rules);
        // Kept as printed: the rules that only read a record are in the --json line too.
        Record record = examined(record_of(item.text, std::move(outcome)));
        if (saving) {
            store->save(kind, item.key, record, std::move(exchanges));
        }
        return record;
    };
    // A further input only while the gate has slots free that the inputs under way cannot
    // use, and no more of them than wait: a batch spread evenly over its hosts keeps about
    // -j inputs under way, one that clusters on a host more.
    const auto room = [&](std::size_t under_way) {
        return gate.idle_room() &&
               under_way < static_cast<std::size_t>(common.jobs) + gate.waiting();
    };
    return run_over_inputs(common, work, {.most = kTasksPerJob * common.jobs, .room = room}, stop);
}

}  // namespace brevora::cli
