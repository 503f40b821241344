#include "cli/resolve_run.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/chain/exchange_replay.h"
#include "cli/chain/hop_attempts.h"
#include "cli/chain/hop_fetch.h"
#include "cli/credential_lines.h"
#include "cli/header_argument.h"
#include "cli/politeness/host_gate.h"
#include "cli/review/link_cleaning.h"
#include "cli/review/record_signals.h"
#include "cli/signals/data_files.h"
#include "cli/signals/shortener_list.h"
#include "cli/store/record_store.h"
#include "cli/store/run_kind.h"
#include "platform/charset/ascii.h"
#include "platform/http/cookie_jar.h"
#include "platform/http/sha256.h"
#include "text/control_escape.h"

namespace brevora::cli {
namespace {

// Inputs under way per request in flight at most: while those under way wait for busy
// hosts (their slots, rate, hold) and leave slots unused, further inputs start, so that
// inputs to other hosts go on.
constexpr int kTasksPerJob = 4;

// The user's lines for every hop. As curl's, a -H naming User-Agent (or removing it) wins
// over -A.
curl::HeaderLines own_headers(const ResolveOptions& options) {
    curl::HeaderLines lines;
    bool agent_named = false;
    for (const std::string& argument : options.headers) {
        // Each was read when the options were checked.
        Result<HeaderArgument> header = read_header_argument(argument);
        agent_named = agent_named || equal_ignoring_ascii_case(header->name, "User-Agent");
        lines.emplace_back(std::move(header->name), std::move(header->value));
    }
    if (options.user_agent && !agent_named) {
        lines.emplace(lines.begin(), "User-Agent", *options.user_agent);
    }
    return lines;
}

// A file's content as a kind counts it; a file that cannot be read counts as empty (the
// run then stops before its first input, when the lists are read).
std::string content_digest(const std::filesystem::path& path) {
    const Result<std::string> text = read_whole_file(path);
    return sha256_hex(text ? *text : std::string());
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

InputDeadline::Clock::time_point no_time_passes() {
    return {};
}

std::int64_t oldest_kept_ms(const StoreOptions& options) {
    if (!options.max_age_seconds) {
        return std::numeric_limits<std::int64_t>::min();
    }
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return now.count() - *options.max_age_seconds * 1000;
}

bool reads_signals(const ResolveOptions& options) {
    return options.flags || !options.failing.empty();
}

Result<std::optional<ShortenerList>> shortener_list(const ResolveOptions& options) {
    if (!reads_signals(options) && !options.shorteners_only && options.shorteners_file.empty()) {
        return std::optional<ShortenerList>();
    }
    const bool installed = options.shorteners_file.empty();
    Result<ShortenerList> list =
        read_shortener_file(installed ? installed_shortener_file() : options.shorteners_file);
    if (!list) {
        Failure failure = list.failure();
        failure.words = installed ? "the installed list of shorteners: " + failure.words +
                                        " (--shorteners FILE reads one)"
                                  : "--shorteners: " + failure.words;
        return failure;
    }
    return std::optional<ShortenerList>(std::move(*list));
}

Result<std::optional<CleaningLists>> cleaning_lists(const ResolveOptions& options) {
    // --shorteners-only unwraps a known click-through address offline, as --clean does.
    if (!options.clean && !options.clean_hops && !options.shorteners_only) {
        return std::optional<CleaningLists>();
    }
    Result<CleaningLists> lists = load_cleaning_lists(options.rules_file);
    if (!lists) {
        return lists.failure();
    }
    return std::optional<CleaningLists>(std::move(*lists));
}

// The store a run keeps its records in, or replays them from; none without --store.
Result<std::unique_ptr<RecordStore>> open_store(const StoreOptions& kept) {
    if (kept.path.empty()) {
        return std::unique_ptr<RecordStore>();
    }
    const std::chrono::seconds wait =
        kept.wait_seconds ? std::chrono::seconds(*kept.wait_seconds) : kStoreWait;
    Result<std::unique_ptr<RecordStore>> opened = RecordStore::open(
        kept.path, kept.offline ? RecordStore::Use::replay : RecordStore::Use::write, wait);
    const std::string named = "--store " + escape_controls(kept.path) + ": ";
    if (!opened) {
        return Failure{opened.failure().code, named + opened.failure().words};
    }
    std::unique_ptr<RecordStore> store = std::move(*opened);
    // A replay writes nothing, not even what a migration would.
    if (store->schema() < kStoreSchema) {
        return Failure{std::string(kRefusedStore),
                       named + "a store of schema " + std::to_string(store->schema()) +
                           ", which --offline cannot bring to schema " +
                           std::to_string(kStoreSchema) + ": a run without it does"};
    }
    store->keep_bodies(kept.body_bytes.value_or(kHopBodyBytes));
    return store;
}

// What one input's requests share: its deadline, its cookies, the exchanges it made.
struct InputExchanges {
    InputExchanges(std::chrono::milliseconds max_time, InputDeadline::Now now)
        : deadline(max_time, now) {}
    // Every hop gets what is left of the input's time, so that a server dripping its
    // answer, or a chain of slow hops, cannot hold the input longer than --max-time.
    InputDeadline deadline;
    // The input's own cookies, in memory only: what one hop sets goes with the later hops
    // of this input and with no other input's.
    curl::CookieJar cookies;
    // The input's first request: its origin alone gets the user's credential lines.
    std::string first_url;
    std::vector<Exchange> made;              // kept with the record
    std::optional<ExchangeReplay> replayed;  // offline: the kept record's exchanges
};

}  // namespace

struct ResolveRun::Parts {
    Parts(const CommonOptions& common_options, const ResolveOptions& resolve_options)
        : common(common_options),
          options(resolve_options),
          gate({.in_flight = common.jobs, .per_host = options.per_host, .rate = options.rate}) {}

    CommonOptions common;
    ResolveOptions options;
    NetworkSettings settings;
    std::optional<ShortenerList> shorteners;
    std::optional<CleaningLists> cleaning;
    std::unique_ptr<RecordStore> store;
    bool saving = false;  // records go into the store (not offline)
    std::string kind;     // of the records this run makes and finds
    std::int64_t oldest_ms = 0;
    // The gate, not the number of tasks, bounds the requests in flight: inputs waiting for
    // a busy or held host wait on tasks of their own, so that the others go on.
    HostGate gate;
    AttemptRules attempts;
    // Inputs whose kept exchanges could not be read (offline), and why: their records are
    // not printed.
    std::unordered_map<std::string, Failure> unread;

    HopAnswer ask(InputExchanges& input, const std::string& url) {
        if (input.first_url.empty()) {
            input.first_url = url;
        }
        if (input.replayed) {
            return replay_hop(url, settings, attempts, *input.replayed);
        }
        NetworkSettings hop = settings;
        hop.headers =
            lines_for_hop(settings.headers, input.first_url, url, options.location_trusted);
        hop.cookies = &input.cookies;
        hop.exchanges = saving ? &input.made : nullptr;
        return fetch_hop_politely(url, hop, attempts, gate, input.deadline);
    }
};

ResolveRun::ResolveRun(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
ResolveRun::~ResolveRun() = default;

Result<std::unique_ptr<ResolveRun>> ResolveRun::set_up(const CommonOptions& common,
                                                       const ResolveOptions& options) {
    auto parts = std::make_unique<Parts>(common, options);
    Result<std::optional<ShortenerList>> shorteners = shortener_list(options);
    if (!shorteners) {
        return shorteners.failure();
    }
    parts->shorteners = std::move(*shorteners);
    parts->settings = {.timeout = common.timeout,
                       .proxy = common.proxy,
                       .insecure = common.insecure,
                       .headers = own_headers(options),
                       // As curl: --proxy, else the environment's; --noproxy, else no_proxy.
                       .proxy_from_environment = true,
                       .no_proxy = options.no_proxy};
    Result<std::unique_ptr<RecordStore>> store = open_store(options.store);
    if (!store) {
        return store.failure();
    }
    parts->store = std::move(*store);
    parts->saving = parts->store != nullptr && !options.store.offline;
    parts->kind = store_kind(options);
    parts->oldest_ms = oldest_kept_ms(options.store);
    Result<std::optional<CleaningLists>> cleaning = cleaning_lists(options);
    if (!cleaning) {
        return cleaning.failure();
    }
    parts->cleaning = std::move(*cleaning);
    parts->attempts = {.head = options.head, .retries = options.retries};
    return std::unique_ptr<ResolveRun>(new ResolveRun(std::move(parts)));
}

ChainRules ResolveRun::chain_rules(const InputDeadline& deadline) const {
    const ResolveOptions& options = parts_->options;
    ChainRules rules{.max_hops = options.max_hops,
                     .fail_status = options.fail,
                     .deadline = &deadline,
                     .script = !options.no_script,
                     .canonical = options.canonical,
                     .timeout = parts_->common.timeout};
    const CleaningLists* cleaning = parts_->cleaning ? &*parts_->cleaning : nullptr;
    const ShortenerList* shorteners = parts_->shorteners ? &*parts_->shorteners : nullptr;
    if (options.clean_hops) {
        rules.before_request = [cleaning](const std::string& address) {
            return clean_address(*cleaning, address).address;
        };
    } else if (options.shorteners_only) {
        // A wrapper is no shortener, yet it names its target without being asked.
        rules.before_request = [cleaning, shorteners](const std::string& address) {
            if (on_shortener_host(address, *shorteners)) {
                return address;
            }
            return unwrap_offline(*cleaning, address).value_or(address);
        };
    }
    if (options.shorteners_only) {
        rules.stop_before = [shorteners](const std::string& address) -> std::optional<std::string> {
            if (on_shortener_host(address, *shorteners)) {
                return std::nullopt;
            }
            return std::string(kNotAShortener);
        };
    }
    return rules;
}

Record ResolveRun::examined(Record record) const {
    const ResolveOptions& options = parts_->options;
    record.report_stop = options.shorteners_only;
    if (options.clean || options.clean_hops) {
        clean_result(*parts_->cleaning, record);
    }
    if (reads_signals(options)) {
        add_record_signals(record, &*parts_->shorteners, options.failing);
    }
    return record;
}

Record ResolveRun::resolve(const InputItem& item) {
    Parts& run = *parts_;
    const ResolveOptions& options = run.options;
    if (run.saving && !options.store.refresh) {
        if (std::optional<Record> found = run.store->find(run.kind, item.key, run.oldest_ms)) {
            found->input = item.text;
            return examined(std::move(*found));
        }
    }
    // Offline nothing is asked, so no time passes for the input: its time ends it only
    // where the kept record says it did.
    InputExchanges input(options.max_time,
                         options.store.offline ? &no_time_passes : &InputDeadline::Clock::now);
    // Offline, the input's own record is replayed, its exchanges in their order.
    if (options.store.offline) {
        Result<std::vector<Exchange>> exchanges = run.store->exchanges(run.kind, item.key);
        if (!exchanges) {
            // Never printed: kept() stops the output before it.
            run.unread.emplace(item.text, exchanges.failure());
            LinkOutcome unread;
            unread.error = exchanges.failure().words;
            return record_of(item.text, std::move(unread));
        }
        input.replayed.emplace(std::move(*exchanges));
    }
    const HopFetcher fetch = [&run, &input](const std::string& url) { return run.ask(input, url); };
    const ChainRules rules = chain_rules(input.deadline);
    LinkOutcome outcome = options.follow
                              ? follow_chain(requestable(item.read), rules, fetch)
                              : first_hop(requestable(item.read), options.raw, fetch, rules);
    // Kept as printed: the rules that only read a record are in the --json line too.
    Record record = examined(record_of(item.text, std::move(outcome)));
    if (run.saving) {
        run.store->save(run.kind, item.key, record, std::move(input.made));
    }
    return record;
}

Result<void> ResolveRun::kept(const Record& record) {
    Parts& run = *parts_;
    const auto told = [&](const Failure& failure, std::string_view what) {
        return Failure{.code = failure.code,
                       .words = "--store " + escape_controls(run.options.store.path) + ": cannot " +
                                std::string(what) + " the record of " +
                                escape_controls(record.input) + ": " + failure.words};
    };
    if (const auto unread = run.unread.find(record.input); unread != run.unread.end()) {
        return told(unread->second, "read");
    }
    if (!run.saving) {
        return {};
    }
    if (Result<void> kept = run.store->keep(record.input); !kept) {
        return told(kept.failure(), "keep");
    }
    return {};
}

ExtraTasks ResolveRun::extra_tasks() {
    const int jobs = parts_->common.jobs;
    HostGate& gate = parts_->gate;
    // A further input only while the gate has slots free that the inputs under way cannot
    // use, and no more of them than wait: a batch spread evenly over its hosts keeps about
    // -j inputs under way, one that clusters on a host more.
    return {.most = kTasksPerJob * jobs, .room = [&gate, jobs](std::size_t under_way) {
                return gate.idle_room() &&
                       under_way < static_cast<std::size_t>(jobs) + gate.waiting();
            }};
}

}  // namespace brevora::cli
