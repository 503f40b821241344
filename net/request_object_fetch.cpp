#include "net/request_object_fetch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "net/basic_credentials.h"
#include "net/page_request.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/automation_object.h"
#include "platform/automation/com_apartment.h"
#include "platform/http/request_options.h"
#include "platform/http/transfer_failure.h"
#include "text/text_primitives.h"

namespace brevora {
namespace {

constexpr std::string_view kRequestProgId = "WinHttp.WinHttpRequest.5.1";

// Truncates toward zero; a value no int can hold (or NaN) is no status at all.
int status_code(double status) {
    if (!(std::abs(status) < 2147483648.0)) {
        return 0;
    }
    return static_cast<int>(status);
}

// The body, and why no response came (none when one did): each entry point keeps what it
// tells its caller.
struct Fetched {
    Bytes body;
    TransferFailure failure = TransferFailure::none;
};

Fetched fetch(std::string_view url, const RequestObjectOptions& options) {
    CookieText scratch_received;
    HeaderText scratch_headers;
    HeaderText scratch_response_headers;
    int scratch_status = 0;
    CookieText* const cookies = options.cookies;
    CookieText& received_cookies =
        options.received_cookies ? *options.received_cookies : scratch_received;
    HeaderText& headers = options.headers ? *options.headers : scratch_headers;
    HeaderText& response_headers =
        options.response_headers ? *options.response_headers : scratch_response_headers;
    int& status = options.status ? *options.status : scratch_status;

    const ComScope com;  // outlives `object`, so the object is released first
    const int method = checked_http_method(options.method);

    AutomationObject object;
    if (options.request_object) {
        object.copy_from(*options.request_object);
    } else if (!object.create(kRequestProgId)) {
        return {.body = {}, .failure = TransferFailure::refused_request};
    }

    if (options.timeout_seconds != -1) {
        const std::int32_t t = request_object_timeout_ms(options.timeout_seconds);
        object.call("SetTimeouts", t, t, t, t);
    }
    if (!options.proxy.empty()) {
        object.call("SetProxy", curl::kProxySettingProxy, options.proxy);
    }
    object.call("Open", http_method_text(method), url, false);
    if (options.no_redirect) {
        object.put("Option", {Variant(curl::kOptionEnableRedirects)}, Variant(0));
    }
    object.put("Option", {Variant(curl::kOptionSslErrorIgnoreFlags)},
               Variant(options.verify_certificates ? 0 : curl::kIgnoreAllCertificateErrors));

    if (options.add_default_headers) {
        headers = add_default_request_headers(headers, url, method);
    }
    if (options.normalise_header_names) {
        headers = normalise_header_block(headers);
    }
    if (!options.proxy.empty() && !options.proxy_user.empty() && options.proxy_auth_scheme == 1) {
        object.call("SetRequestHeader", "Proxy-Authorization",
                    basic_credentials(options.proxy_user, options.proxy_password));
    }
    if (cookies) {
        // Callers sometimes hand over a whole "Cookie: ..." line; the object adds the name.
        if (contains(*cookies, "Cookie:", true)) {
            *cookies = replace_all(*cookies, "Cookie:", "", true);
        }
        object.call("SetRequestHeader", "Cookie", *cookies);
    }
    apply_header_block(object, headers);

    const bool sent = !options.body_bytes.empty() ? object.call("Send", options.body_bytes)
                                                  : object.call("Send", options.body_text);
    const TransferFailure failure =
        sent ? TransferFailure::none : static_cast<TransferFailure>(automation_error());

    Variant response_body = object.get_variant("ResponseBody");
    response_headers = object.call_text("GetAllResponseHeaders");
    status = status_code(object.get_number("Status"));
    // The object shares its body with `response_body`; once our object is released the bytes
    // are ours alone and are moved out, where a copy would cost a large body's size again
    // (a caller's object keeps its body, so then they are copied).
    object.clear();
    Bytes body = response_body.take_bytes();
    received_cookies = collect_set_cookies(response_headers);
    if (options.update_cookies && cookies) {
        received_cookies = merge_cookies(*cookies, received_cookies);
    }
    return {std::move(body), failure};
}

}  // namespace

Bytes request_object_fetch(std::string_view url, const RequestObjectOptions& options) {
    return fetch(url, options).body;
}

Result<Bytes> request_object_exchange(std::string_view url, const RequestObjectOptions& options) {
    Fetched fetched = fetch(url, options);
    return value_or_failure(std::move(fetched.body), fetched.failure);
}

}  // namespace brevora
