#pragma once

#include <string>

#include "cli/hop.h"

namespace brevora::cli {

// How every request of a run is made.
struct NetworkSettings {
    int timeout_seconds = 15;
    std::string proxy;  // host:port; empty: none
    bool insecure = false;
    int total_timeout_ms = 0;  // the bound on one hop's whole exchange; 0: none
};

// One GET as the window's resolve command makes it (the request-object client, its default
// headers, redirects off), with the run's timeouts, proxy and certificate rule, reading at
// most kHopBodyBytes of the body.
HopAnswer fetch_hop(const std::string& url, const NetworkSettings& settings);

}  // namespace brevora::cli
