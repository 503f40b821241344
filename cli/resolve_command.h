#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "cli/common_options.h"
#include "cli/option_rules.h"
#include "cli/signals/link_signals.h"
#include "cli/store_options.h"

namespace CLI {
class App;
}

namespace brevora::cli {

struct ResolveOptions {
    bool follow = false;  // -L: the whole chain
    int max_hops = 20;
    bool raw = false;                           // the Location as given, not made absolute
    bool fail = false;                          // a final status of 400 or more is a failure
    std::chrono::milliseconds max_time{60000};  // the whole of one input, every hop included
    bool chain = false;   // --chain: every address of the chain on the input's line
    bool status = false;  // --status: the final status as one more field
    std::optional<std::string> user_agent;  // -A: the User-Agent of every hop ("": none)
    std::vector<std::string> headers;       // -H arguments as given, in order
    bool location_trusted = false;          // credential lines of -H go to every hop's host too
    std::optional<std::string> no_proxy;    // --noproxy: in place of no_proxy
    bool no_script = false;                 // a page's script relocation is no hop
    bool canonical = false;                 // the final page's canonical address is the result
    bool head = false;                      // -I: each hop asked with HEAD (405 and 501 with GET)
    int retries = 2;               // further requests after a 429/503 with Retry-After, a reset
    int per_host = 4;              // requests in flight to one host name
    double rate = 0;               // requests a second to one host name; 0: no bound
    bool flags = false;            // --flags: the signals of every hop and the result
    std::string fail_on;           // --fail-on as given
    SignalSet failing;             // read from it
    std::string shorteners_file;   // --shorteners: in place of the installed list
    bool shorteners_only = false;  // with -L, ask only addresses on shortener hosts
    bool clean = false;            // --clean: the result printed cleaned
    bool clean_hops = false;       // --clean-hops: each hop too, before its request
    std::string rules_file;        // --rules: ClearURLs rules; empty: none
    StoreOptions store;            // --store and how it is used
};

void add_resolve_options(CLI::App& command, ResolveOptions& options);

// What resolve's options need and contradict, in the order they are judged (the store's
// follow, kStoreRules).
inline constexpr OptionRule kResolveRules[] = {
    {.option = "--raw", .conflicts = "-L", .why = "a followed chain ends at an absolute address"},
    {.option = "--max-hops", .needs = "-L", .why = "without it one request is made"},
    {.option = "--chain",
     .needs = "-L",
     .why = "without it the chain is the input and its Location (--tsv)"},
    {.option = "--chain", .conflicts = "--json", .why = "a JSON record holds every hop"},
    {.option = "--status", .conflicts = "--json", .why = "a JSON record holds the status"},
    {.option = "--shorteners-only",
     .needs = "-L",
     .why = "without it only the link itself is asked"},
    {.option = "--raw",
     .conflicts = "--flags or --fail-on",
     .why = "a raw Location may be relative"},
    {.option = "--rules", .needs = "--clean or --clean-hops", .why = "the rules are for cleaning"},
    {.option = "--no-script", .needs = "-L", .why = "without it no page is read"},
    {.option = "--canonical", .needs = "-L", .why = "without it no page is read"},
    {.option = "--canonical", .conflicts = "-I", .why = "a HEAD answer has no page to read"},
};

// Whether the options can be used. Fails with kConflictingOptions (--raw with -L),
// kMissingOption (--max-hops, --no-script or --canonical without it), kBadOptionValue (an
// unknown --fail-on name) or kBadHeader (a -H that is no header line, a -A with a control
// character). Reads --fail-on into `failing`.
Result<void> check_resolve_options(const CLI::App& command, ResolveOptions& options);

// `brevora-cli resolve`: the address each short link redirects to. Returns the exit status.
int run_resolve(const CommonOptions& common, const ResolveOptions& options);

}  // namespace brevora::cli
