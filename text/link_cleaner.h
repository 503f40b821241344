#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/clearurls_rules.h"
#include "text/tracking_lists.h"

// Tracking taken out of an address without asking anyone: wrappers unwrapped, tracking
// parameters removed. Pure: the lists are read by the caller.
namespace brevora {

struct CleaningLists {
    TrackingParameters parameters;  // data/tracking-parameters.txt
    WrapperLinks wrappers;          // data/wrapper-links.txt
    ProviderSet providers;          // --rules, ClearURLs format
};

struct CleanedAddress {
    std::string address;  // the address cleaned; the given one when nothing applied
    // What was taken out of the final address, as written: each parameter ("utm_source=x")
    // in the query or fragment, and each text a raw rule cut out.
    std::vector<std::string> removed;
    // The wrapper addresses the target was taken out of, outermost first.
    std::vector<std::string> unwrapped;
    // The first provider of the rules that names the final address's whole site a tracker
    // ("completeProvider"); empty when none. The address is kept: it is what the chain
    // reached.
    std::string tracker;
};

// Unwraps known wrappers (the list's, then the rules' redirections) up to kMaxUnwraps in
// all, then removes from what is left: the raw rules' texts, then every query parameter
// whose decoded name is on the list or matches a rule of a provider that applies (one whose
// urlPattern matches and no exception does), and every fragment parameter a rule matches.
// The parameters kept stay in their order as written; a query or fragment left empty goes
// with its "?" or "#". Anything but an absolute http or https address is given back as it
// is; so are the rules for an address that is not UTF-8.
CleanedAddress clean_address(const CleaningLists& lists, std::string_view address);

// The target a wrapper carries, unwrapped as clean_address() does (the list's wrappers and
// the rules' redirections, up to kMaxUnwraps) and nothing else removed; nothing when the
// address is no wrapper. For following a chain without visiting: no request is made.
std::optional<std::string> unwrap_offline(const CleaningLists& lists, std::string_view address);

}  // namespace brevora
