#pragma once

#include "base/result.h"
#include "net/cookies.h"
#include "net/request_headers.h"
#include "net/session_headers.h"
#include "platform/charset/text_types.h"

namespace brevora {

// The optional parameters of session_fetch, in their order. Outputs and the in/out cookie
// jar point at the caller's variables; a null pointer means omitted. An output is written
// only by the step that produces it, so on an early failure it keeps what the caller had.
struct SessionOptions {
    int method = 0;    // HttpMethod index; out of range is GET
    Text body_text{};  // sent when body_bytes is empty
    CookieText* cookies = nullptr;
    CookieText* received_cookies = nullptr;
    HeaderText headers{};  // extra request lines; not written back
    HeaderText* response_headers = nullptr;
    bool no_redirect = false;
    Text user_name{};  // Basic server credentials, only with password
    Text password{};
    Text proxy{};       // host:port; empty means no proxy
    Text proxy_user{};  // Basic proxy credentials, only with proxy_password
    Text proxy_password{};
    int timeout_seconds = 0;  // each phase; 0 or less means 30 s
    Text* location = nullptr;
    Text* status_text = nullptr;  // "200 OK", or one of the numbered error texts
    Bytes* response_body = nullptr;
    bool update_cookies = true;
    bool add_default_headers = true;
    Bytes body_bytes{};
    bool normalise_header_names = true;
    // Beyond the client's own parameters, for callers that tell their user more than the
    // window does; the default leaves the exchange exactly as above.
    bool verify_certificates = true;  // false: certificate errors do not stop it
};

// One HTTP or HTTPS exchange on a session of its own, certificates verified. Returns the
// body decoded by the charset the page declares; empty on every failure, with the failure's
// numbered text in status_text.
Text session_fetch(std::string_view url, const SessionOptions& options = {});

// The same exchange for a caller that tells its user why it failed: the decoded page, or
// the transfer's failure (transfer_failure.h) once its request was sent. A body can fail
// after a response head came, which the outputs then hold. A step refused before the send
// is no transfer's failure: it shows in status_text only, as above.
Result<Text> session_exchange(std::string_view url, const SessionOptions& options = {});

}  // namespace brevora
