#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/signals/link_signals.h"

namespace brevora::cli {

// One request made for an input: the address asked, the status that came back (0 when no
// response came) and the Location (or refresh or script target) it named, as given.
struct Hop {
    std::string url;
    int status = 0;
    std::string location;
    std::string method = "GET";  // of the last request made for it
    int attempts = 1;            // requests made for it
    // How the answer named the next address: "redirect" (a 3xx Location), "refresh" (a
    // Refresh header), "meta" (a meta refresh), "script" (a script relocation); empty when
    // it named none.
    std::string kind;
};

// Where a chain was stopped before an address it would have asked, and why: the address
// is the result, never requested.
struct ChainStop {
    std::string address;
    std::string reason;  // "not a known shortener"
};

// What --clean took out of a result.
struct Cleaning {
    std::string original;                // the result before cleaning
    std::vector<std::string> removed;    // parameters and texts taken out, as written
    std::vector<std::string> unwrapped;  // wrapper addresses the result was taken out of
    std::string tracker;                 // the rules' provider naming the site a tracker
};

// What became of one input, the unit every output format writes. All strings are UTF-8.
struct Record {
    std::string input;                 // the input line, trimmed
    std::string result;                // empty when there is none
    int status = 0;                    // the last HTTP status; 0 when no response came
    std::vector<Hop> hops;             // every request made, in order
    std::optional<std::string> error;  // why there is no result
    std::string last;                  // the address of the last hop requested; empty when none was
    std::string canonical;  // the canonical address the final page names; empty when none
    // With --flags or --fail-on: the signals of the chain, one entry per address (every hop,
    // then the result when it was not asked).
    std::optional<ChainSignals> signals;
    // The --fail-on flags the record shows: the input failed though it has a result.
    // Empty when none.
    SignalSet flagged;
    // With --fail-on, whether the JSON says which flags failed the input (`flagged`, an
    // array, empty when none did).
    bool report_flagged = false;
    // With --shorteners-only, whether the JSON says where the chain stopped (`stop`, null
    // when it ended on its own).
    bool report_stop = false;
    std::optional<ChainStop> stop;
    std::optional<Cleaning> cleaning;  // with --clean: set when there is a result
};

}  // namespace brevora::cli
