#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/chain/exchange.h"
#include "cli/chain/hop.h"
#include "platform/http/cookie_jar.h"
#include "platform/http/curl_transfer.h"
#include "platform/http/request_options.h"

namespace brevora::cli {

// Where the answers of a run come from when nothing may be requested.
class ExchangeSource {
public:
    // The answer kept for this request; nothing when none was.
    virtual std::optional<HopAnswer> answer(const std::string& method, const std::string& url) = 0;

protected:
    ~ExchangeSource() = default;
};

// A bound as the clients take it, milliseconds in an int: at least 1 (0 would mean none),
// at most what an int holds.
int bound_ms(std::chrono::milliseconds bound);

// How every request of a run is made.
struct NetworkSettings {
    // Each phase of a request (see PageOptions::timeout_ms).
    std::chrono::milliseconds timeout{curl::kRequestObjectClientTimeoutMs};
    std::string proxy;  // host:port; empty: none
    bool insecure = false;
    int total_timeout_ms = 0;  // the bound on one hop's whole exchange; 0: none
    // The user's own lines after the default ones (see PageOptions::headers).
    curl::HeaderLines headers{};
    // The proxy variables of the environment where proxy is empty, no_proxy for both
    // (see curl::TransferRequest); the window never reads them.
    bool proxy_from_environment = false;
    std::optional<std::string> no_proxy{};  // --noproxy: in place of the environment's
    curl::CookieJar* cookies = nullptr;     // the input's; none: no cookie is kept
    // Not null: every request made is added to it, whatever asks again above (retries).
    std::vector<Exchange>* exchanges = nullptr;
    // Not null: answers come from it and nothing is requested (see ExchangeSource).
    ExchangeSource* replay = nullptr;
};

// One GET (or HEAD) as the window's resolve command makes it (the request-object client's
// request, byte for byte, redirects off, then the user's own lines), with the run's
// timeouts, proxy and certificate rule, reading at most kHopBodyBytes of the body (decoded
// when it came with a Content-Encoding, as a browser reads it, unasked or not). Header
// values come without the blanks around them. With a jar, the answer's cookies are the
// jar's state after the exchange. With a replay source the answer is its own, or
// not_in_store.
HopAnswer fetch_hop(const std::string& url, const NetworkSettings& settings, bool head = false);

// What is kept of a request the input's time ran out before it went out: its answer, as
// answer_of gives it back, is out_of_time's.
Exchange unsent_exchange(const std::string& method, const std::string& url);

// The answer a kept exchange gives the readers, as fetch_hop gave it when it was made.
HopAnswer answer_of(const Exchange& exchange);

}  // namespace brevora::cli
