#pragma once

#include <string>

#include "cli/hop.h"
#include "platform/http/cookie_jar.h"
#include "platform/http/request_options.h"

namespace brevora::cli {

// How every request of a run is made.
struct NetworkSettings {
    int timeout_seconds = curl::kRequestObjectClientTimeoutMs / 1000;
    std::string proxy;  // host:port; empty: none
    bool insecure = false;
    int total_timeout_ms = 0;            // the bound on one hop's whole exchange; 0: none
    curl::CookieJar* cookies = nullptr;  // the input's; none: no cookie is kept
};

// One GET (or HEAD) as the window's resolve command makes it (the request-object client's
// request, byte for byte, redirects off), with the run's timeouts, proxy and certificate
// rule, reading at most kHopBodyBytes of the body. Header values come without the blanks
// around them. With a jar, the answer's cookies are the jar's state after the exchange.
HopAnswer fetch_hop(const std::string& url, const NetworkSettings& settings, bool head = false);

}  // namespace brevora::cli
