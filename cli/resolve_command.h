#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/common_options.h"
#include "cli/store_options.h"

namespace CLI {
class App;
}

namespace brevora::cli {

struct ResolveOptions {
    bool follow = false;  // -L: the whole chain
    int max_hops = 20;
    bool raw = false;           // the Location as given, not made absolute
    bool fail = false;          // a final status of 400 or more is a failure
    int max_time_seconds = 60;  // the whole of one input, every hop included
    bool chain = false;         // --chain: every address of the chain on the input's line
    bool status = false;        // --status: the final status as one more field
    std::optional<std::string> user_agent;  // -A: the User-Agent of every hop ("": none)
    std::vector<std::string> headers;       // -H arguments as given, in order
    std::optional<std::string> no_proxy;    // --noproxy: in place of no_proxy
    StoreOptions store;                     // --store and how it is used
};

void add_resolve_options(CLI::App& command, ResolveOptions& options);

// Why the options contradict each other (--raw with -L, --max-hops without it) or one is
// unusable (a -H that is no header line), or nothing.
std::optional<std::string> check_resolve_options(const CLI::App& command,
                                                 const ResolveOptions& options);

// `brevora-cli resolve`: the address each short link redirects to. Returns the exit status.
int run_resolve(const CommonOptions& common, const ResolveOptions& options);

}  // namespace brevora::cli
