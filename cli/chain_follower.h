#pragma once

#include <optional>
#include <string>

#include "cli/hop.h"
#include "cli/record.h"

namespace brevora::cli {

// Where an answer sends its client on, as the answer gives it: the Location of a 3xx, the
// Refresh header of a 2xx, or the meta refresh in a 2xx HTML page. Empty when the answer
// is no hop.
std::optional<std::string> hop_target(const HopAnswer& answer);

// What reading one link gave: the fields of a Record other than the input.
struct LinkOutcome {
    std::string result;
    int status = 0;
    std::vector<Hop> hops;
    std::optional<std::string> error;
};

// Follows the chain from an absolute address, one request per hop, until an answer that
// is no hop: that answer's address is the result. Fails on a request that fails, a loop
// (an address seen before), more than max_hops hops, or a hop to a scheme other than http
// and https. Relative targets are read against the address that named them.
LinkOutcome follow_chain(const std::string& start, int max_hops, const HopFetcher& fetch);

// The window's resolve: one request; the result is its Location, made absolute against
// the link unless `raw`. Fails when the answer has no Location.
LinkOutcome first_hop(const std::string& link, bool raw, const HopFetcher& fetch);

// Why an address cannot be requested at all ("refused scheme (ftp)", "invalid address"),
// or nothing when it can.
std::optional<std::string> unrequestable(const std::string& address);

}  // namespace brevora::cli
