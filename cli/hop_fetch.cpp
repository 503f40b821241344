/*
 * Makes one request for the chain reader and turns the transfer result into a HopAnswer. fetch_hop
 * maps the run's NetworkSettings onto a page request with the body capped at kHopBodyBytes. It
 * then copies the status, the Location, Refresh, Content-Type and Retry-After fields and the body
 * prefix into the answer.
 */
#include "cli/hop_fetch.h"

#include <utility>

#include "net/page_request.h"
#include "platform/http/curl_transfer.h"

namespace brevora::cli {

HopAnswer fetch_hop(const std::string& url, const NetworkSettings& settings, bool head) {
    HopAnswer answer;
    answer.method = head ? "HEAD" : "GET";
    // follow_redirects stays false, so each redirect comes back as an answer of its own for the
    // chain reader to follow.
    curl::TransferResult result =
        perform_page_request(url, {.method = head ? kHttpHead : kHttpGet,
                                   .timeout_seconds = settings.timeout_seconds,
                                   .total_timeout_ms = settings.total_timeout_ms,
                                   .proxy = settings.proxy,
                                   .proxy_from_environment = settings.proxy_from_environment,
                                   .no_proxy = settings.no_proxy,
                                   .verify_certificates = !settings.insecure,
                                   .follow_redirects = false,
                                   .body_prefix_bytes = kHopBodyBytes,
                                   .headers = settings.headers,
                                   .cookies = settings.cookies});
    // The jar is read before the outcome is checked, so a failed exchange still reports the jar's
    // state after it.
    if (settings.cookies != nullptr) {
        answer.cookies = settings.cookies->state();
    }
    // On failure only failure is set: status stays 0 and the header fields and body stay empty.
    if (result.outcome != curl::Outcome::complete) {
        answer.failure = result.failure;
        return answer;
    }
    answer.status = static_cast<int>(result.status);
    answer.location = field_value(result.head, "Location");
    answer.refresh = field_value(result.head, "Refresh");
    answer.content_type = field_value(result.head, "Content-Type");
    answer.retry_after = field_value(result.head, "Retry-After");
    const Bytes body = result.body.take_all();
    answer.body.assign(body.begin(), body.end());
    return answer;
}

}  // namespace brevora::cli
