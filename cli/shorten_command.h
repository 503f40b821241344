#pragma once

#include <string>

#include "base/result.h"
#include "cli/common_options.h"
#include "cli/option_rules.h"

namespace CLI {
class App;
}

namespace brevora::cli {

struct ShortenOptions {
    std::string service = "tencent";
    std::string endpoint;  // replaces the service's scheme, host and port; empty: its own
    std::string key;       // the keyed service's account key; empty: environment, built-in
    std::string key_file;  // a file whose first line is the key; read by the check below
    std::chrono::milliseconds max_time{60000};  // the bound on one input's whole exchange
};

void add_shorten_options(CLI::App& command, ShortenOptions& options);

inline constexpr OptionRule kShortenRules[] = {
    {.option = "--key", .conflicts = "--key-file", .why = "give the key once", .together = true},
};

// Whether the options can be used. Fails with kConflictingOptions (both --key and
// --key-file), kBadOptionValue (an unknown service, an endpoint that is no http or https
// address, a key file without a key) or kUnreadableFile (a key file that cannot be read).
// Reads the key file into `key`.
Result<void> check_shorten_options(const CLI::App& command, ShortenOptions& options);

// `brevora-cli shorten`: a short link for each long address. Returns the exit status.
int run_shorten(const CommonOptions& common, const ShortenOptions& options);

}  // namespace brevora::cli
