#include "cli/hop_fetch.h"

#include "net/location_header.h"
#include "net/request_object_fetch.h"
#include "platform/charset/codepage.h"

namespace brevora::cli {
namespace {

std::string header_utf8(const HeaderText& headers, std::string_view name) {
    return text_to_utf8(named_header_value(headers, name));
}

}  // namespace

HopAnswer fetch_hop(const std::string& url, const NetworkSettings& settings) {
    HopAnswer answer;
    HeaderText headers;
    // Text is the clients' code page; the address came in as UTF-8.
    const Bytes body =
        request_object_fetch(utf8_to_text(url), {.response_headers = &headers,
                                                 .status = &answer.status,
                                                 .no_redirect = true,
                                                 .proxy = utf8_to_text(settings.proxy),
                                                 .timeout_seconds = settings.timeout_seconds,
                                                 .verify_certificates = !settings.insecure,
                                                 .body_prefix_bytes = kHopBodyBytes,
                                                 .total_timeout_ms = settings.total_timeout_ms,
                                                 .failure = &answer.failure});
    answer.location = header_utf8(headers, "Location");
    answer.refresh = header_utf8(headers, "Refresh");
    answer.content_type = header_utf8(headers, "Content-Type");
    answer.body.assign(body.begin(), body.end());
    return answer;
}

}  // namespace brevora::cli
