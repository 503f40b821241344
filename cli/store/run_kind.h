#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevora::cli {

// The options that shape a record: what is asked (-L, --max-hops, -A, -H, -I, what cleans
// or stops an address before its request) and how an answer is read (--raw, --fail,
// --no-script, --canonical). A store answers an input only from a record of the same
// kind. How hard or how politely a run asks (--retries, timeouts, --rate) and what only
// reads a finished record (--clean, --flags, the output format) are no part of it.
struct RunKind {
    bool follow = false;
    int max_hops = 20;  // counted only with follow
    bool raw = false;
    bool fail = false;
    std::optional<std::string> user_agent{};
    std::vector<std::string> headers{};  // -H as given, in order
    bool location_trusted = false;       // credential lines go to every hop's host too
    bool head = false;
    bool no_script = false;
    bool canonical = false;
    bool clean_hops = false;
    bool shorteners_only = false;
    // The files whose content shapes a record, in a fixed order: what they are for
    // ("--rules", "shorteners.txt") and the SHA-256 of their bytes. A file is counted by
    // what it holds, not where it lies.
    std::vector<std::pair<std::string, std::string>> files{};
};

// The kind as a store keeps it: a JSON array of options in a fixed order, each an array of
// its name and its value (a flag its name alone), the options at rest left out:
// [["resolve"],["-L"],["--max-hops",20],["-H","X-A: b"]]. Two different kinds never make
// the same text. A credential's value (an Authorization or Cookie line given with -H) is
// kept out, as everywhere in a store: runs that differ only in it share their records.
std::string run_kind_text(const RunKind& kind);

// The kind a schema-1 store wrote as pasted options ("resolve -L --max-hops 20 -A 'x'"),
// read for its migration; nothing when it cannot be told: a kind naming files by path
// (--clean-hops, --shorteners-only), whose content then is unknown, or text no program
// wrote. A quoted value ends at the first quote followed by " -" or the end.
std::optional<RunKind> schema_1_run_kind(std::string_view text);

}  // namespace brevora::cli
