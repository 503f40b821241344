#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "cli/output/output_format.h"
#include "cli/signals/link_signals.h"

namespace CLI {
class App;
}

namespace brevora::cli {

struct CheckOptions {
    std::vector<std::string> inputs;  // the arguments; empty: read standard input
    bool tsv = false;
    bool json = false;
    bool quiet = false;
    bool list_flags = false;  // --list-flags: each flag's name and meaning, no links read
    std::string fail_on;      // --fail-on as given
    SignalSet failing;        // read from it
};

void add_check_options(CLI::App& command, CheckOptions& options);

// Whether the options can be used. Fails with kConflictingOptions (both formats) or
// kBadOptionValue (an unknown --fail-on name). Reads --fail-on into `failing`.
Result<void> check_check_options(const CLI::App& command, CheckOptions& options);

// `brevora-cli check`: the signals of each link, nothing requested. Returns the exit
// status: 1 when an input is no address or shows a --fail-on signal.
int run_check(const CheckOptions& options);

// Every flag's name and meaning, one a line: "name<TAB>meaning", or with JSON
// {"name","meaning"}.
std::string flag_list(OutputFormat format);

// One input's line as a format writes it: plain and TSV "input<TAB>flag,flag"; JSON
// {"input","href","host","site","flags","details","error"}, where href is the serialised
// address (what resolve requests), host its ASCII form and site its registrable domain
// (an IP address, or a host that has none, is its own); each null when there is none.
// With `flagged` (--fail-on) also "flagged": the --fail-on flags it shows, an array.
std::string check_line(OutputFormat format, std::string_view input, std::string_view href,
                       const AddressSignals& signals, const std::optional<std::string>& error,
                       const std::optional<SignalSet>& flagged = std::nullopt);

// The scheme an input names when it is neither http nor https ("javascript" of
// "javascript:alert(1)", "ftp" of "ftp://h/"), lower-cased; empty when it names http,
// https or none. "host:8080/x" names a port, not a scheme.
std::string foreign_scheme(std::string_view input);

}  // namespace brevora::cli
