#pragma once

#include <optional>
#include <string>
#include <vector>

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
    std::optional<Cleaning> cleaning;  // with --clean: set when there is a result
};

}  // namespace brevora::cli
