/*
 * Turns PageOptions into a curl::TransferRequest that matches the request-object client's own
 * request. The method is checked once, the timeouts, proxy and certificate rule are set, then come
 * the client's default lines followed by the caller's lines. perform_page_request runs that
 * request, or returns an unsent result carrying the failure. header_field_value reads one field
 * from a response head as UTF-8.
 */
#include "net/page_request.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "net/http_method.h"
#include "net/request_headers.h"
#include "platform/charset/ascii.h"
#include "platform/charset/unicode.h"
#include "platform/http/header_text.h"
#include "platform/http/request_options.h"
#include "text/text_primitives.h"

namespace brevora {
namespace {

std::string_view trim_spaces_and_tabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The caller's lines after the defaults (see PageOptions::headers).
bool add_own_headers(curl::HeaderLines& headers, const curl::HeaderLines& own) {
    // The views point into the strings of own, which outlive the loop.
    std::vector<std::string_view> valued;  // names the caller gave a value so far
    for (const auto& line : own) {
        const std::string& name = line.first;
        const std::string& value = line.second;
        if (!curl::valid_header(name, value)) {
            return false;
        }
        // For own {("X","1"), ("X","2")}, the first line replaces any default X through
        // set_request_header and the second is appended beside it.
        const bool again =
            !value.empty() && std::any_of(valued.begin(), valued.end(), [&](std::string_view seen) {
                return equal_ignoring_ascii_case(seen, name);
            });
        if (again) {
            headers.emplace_back(name, value);
        } else {
            curl::set_request_header(headers, name, value);
        }
        // An empty value is not recorded, so after ("X","") a later ("X","3") again replaces
        // rather than adds.
        if (!value.empty()) {
            valued.push_back(name);
        }
    }
    return true;
}

}  // namespace

int request_object_timeout_ms(int seconds) {
    if (seconds < 1) {
        return curl::kRequestObjectClientTimeoutMs;
    }
    // With a 32-bit int this is 2147483, so a caller's 3000000 seconds saturates to the int
    // maximum instead of overflowing.
    constexpr int kMaxSeconds = std::numeric_limits<int>::max() / 1000;
    return seconds > kMaxSeconds ? std::numeric_limits<int>::max() : seconds * 1000;
}

Result<curl::TransferRequest> page_request(std::string_view url, const PageOptions& options) {
    curl::RequestOptions request;
    // The checked method feeds both the method text and the default lines, so the two always
    // agree.
    const int method = checked_http_method(options.method);
    if (const TransferFailure refused = curl::open_request(request, http_method_text(method), url);
        refused != TransferFailure::none) {
        return as_failure(refused);
    }
    // Every phase gets the same bound; the total bound is passed through as given, where 0 means
    // none.
    const int timeout =
        options.timeout_ms < 1 ? curl::kRequestObjectClientTimeoutMs : options.timeout_ms;
    request.timeouts = {.resolve_ms = timeout,
                        .connect_ms = timeout,
                        .send_ms = timeout,
                        .receive_ms = timeout,
                        .total_ms = options.total_timeout_ms};
    request.proxy_list = options.proxy;
    request.follow_redirects = options.follow_redirects;
    request.ignore_flags = options.verify_certificates ? 0 : curl::kIgnoreAllCertificateErrors;
    request.body_prefix_bytes = options.body_prefix_bytes;
    // The client's default lines, completed and normalised as it does them, then set one by
    // one as its object takes them.
    const HeaderText lines = normalise_header_block(add_default_request_headers({}, url, method));
    for (std::string_view line : split(lines, "\r\n")) {
        curl::set_request_header(request.headers, header_line_name(line), header_line_value(line));
    }
    // A single refused caller line fails the whole request rather than being skipped.
    if (!add_own_headers(request.headers, options.headers)) {
        return as_failure(TransferFailure::refused_request);
    }
    curl::TransferRequest transfer = curl::build_transfer_request(request, {});
    // These settings have no place in RequestOptions, so they are copied onto the built transfer.
    transfer.cookies = options.cookies;
    transfer.decode_content = options.decode_content;
    transfer.named_failures = options.named_failures;
    transfer.proxy_from_environment = options.proxy_from_environment;
    transfer.no_proxy = options.no_proxy;
    return transfer;
}

curl::TransferResult perform_page_request(std::string_view url, const PageOptions& options) {
    const Result<curl::TransferRequest> request = page_request(url, options);
    if (!request) {
        curl::TransferResult result;
        // Nothing was sent; the result carries only the failure taken from the request's failure.
        result.failure = transfer_failure_of(request.failure());
        return result;
    }
    return curl::perform(*request);
}

std::string header_field_value(std::string_view head, std::string_view name) {
    for (std::string_view line : split(curl::header_lines(head), "\r\n")) {
        const std::size_t colon = line.find(':');
        // The whole text before the first colon must equal the name, ignoring ASCII case, so
        // "X-Type" never matches "Type".
        if (colon != name.size() || !equal_ignoring_ascii_case(line.substr(0, colon), name)) {
            continue;
        }
        // The value is trimmed of spaces and tabs before it is decoded, then turned into UTF-8.
        return unicode_to_utf8(
            curl::decode_header_text(trim_spaces_and_tabs(line.substr(colon + 1))));
    }
    return {};
}

}  // namespace brevora
