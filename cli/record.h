#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brevora::cli {

// One request made for an input: the address asked, the status that came back (0 when no
// response came) and the Location (or refresh target) it named, as given.
struct Hop {
    std::string url;
    int status = 0;
    std::string location;
};

// What became of one input, the unit every output format writes. All strings are UTF-8.
struct Record {
    std::string input;                 // the input line, trimmed
    std::string result;                // empty when there is none
    int status = 0;                    // the last HTTP status; 0 when no response came
    std::vector<Hop> hops;             // every request made, in order
    std::optional<std::string> error;  // why there is no result
};

}  // namespace brevora::cli
