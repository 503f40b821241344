#pragma once

#include <string_view>

#include "base/result.h"
#include "net/cookies.h"
#include "net/http_method.h"
#include "net/request_headers.h"
#include "platform/charset/text_types.h"

namespace brevora {

class AutomationObject;

// The optional parameters of request_object_fetch, in their fixed order, so callers name
// only what they need: request_object_fetch(url, {.response_headers = &h, .no_redirect =
// true}). In/out and output parameters point at the caller's variables; a null pointer
// means omitted (an output then goes to a scratch value). For `cookies` and
// `request_object` a non-null pointer means supplied, even when what it points at is empty.
struct RequestObjectOptions {
    int method = kHttpGet;                   // HttpMethod index; out of range means GET
    Text body_text{};                        // sent when body_bytes is empty
    CookieText* cookies = nullptr;           // in/out jar; supplied when non-null
    CookieText* received_cookies = nullptr;  // out: cookies this response set (merged)
    HeaderText* headers = nullptr;           // in/out: extra lines; returned completed
    HeaderText* response_headers = nullptr;  // out: "GetAllResponseHeaders"
    int* status = nullptr;                   // out: HTTP status, 0 when none was read
    bool no_redirect = false;                // true: 3xx answers come back unchanged
    Bytes body_bytes{};                      // sent as a byte array when not empty
    Text proxy{};                            // "SetProxy" server; empty: no proxy call
    int timeout_seconds = 0;                 // -1: object's own; 0 and other negatives: 15 s
    Text proxy_user{};
    Text proxy_password{};
    int proxy_auth_scheme = 1;                         // 1: Basic Proxy-Authorization; others: none
    const AutomationObject* request_object = nullptr;  // used instead of a new object
    bool update_cookies = true;                        // merge into *cookies (only when supplied)
    bool add_default_headers = true;
    bool normalise_header_names = true;
    // Beyond the object's own parameters, for callers that tell their user more than the
    // window does; the default leaves the exchange exactly as above.
    bool verify_certificates = false;  // true: certificate errors fail the exchange
};

// One synchronous HTTP exchange through a "WinHttp.WinHttpRequest.5.1" automation object;
// returns the response body. Failures of single calls are ignored and show as empty
// values (empty body and headers, status 0). When no object can be created nothing is
// written and the result is empty. An HTTP error status is no failure. Balances its own
// co_initialize / co_uninitialize on every path.
Bytes request_object_fetch(std::string_view url, const RequestObjectOptions& options = {});

// The same exchange for a caller that tells its user why it failed: the body, or the
// transfer's failure (transfer_failure.h) when no object could be created or the request
// brought no response. The outputs are written as above either way.
Result<Bytes> request_object_exchange(std::string_view url,
                                      const RequestObjectOptions& options = {});

}  // namespace brevora
