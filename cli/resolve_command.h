#pragma once

#include "cli/common_options.h"

namespace CLI {
class App;
}

namespace brevora::cli {

struct ResolveOptions {
    bool follow = false;  // -L: the whole chain
    int max_hops = 20;
    bool raw = false;  // the Location as given, not made absolute
};

void add_resolve_options(CLI::App& command, ResolveOptions& options);

// `brevora-cli resolve`: the address each short link redirects to. Returns the exit status.
int run_resolve(const CommonOptions& common, const ResolveOptions& options);

}  // namespace brevora::cli
