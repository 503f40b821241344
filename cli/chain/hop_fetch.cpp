/*
 * Makes one hop's request through curl, or takes it from a replay source, and turns the response
 * into a HopAnswer; with an exchange list it records each request made with its headers, timing
 * and cookie state. read_answer is shared by fetch_hop and answer_of, so a kept exchange gives
 * back the same Location, Refresh, Content-Type and Retry-After values the live response gave.
 * unsent_exchange records a request the deadline stopped before it went out, so a replay
 * reproduces that cut.
 */
#include "cli/chain/hop_fetch.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "net/page_request.h"
#include "platform/charset/ascii.h"
#include "platform/http/curl_transfer.h"
#include "platform/http/header_text.h"

namespace brevora::cli {
namespace {

// Wall-clock milliseconds mark when an exchange started; its duration is measured separately on
// the steady clock, so a clock change does not skew it.
std::int64_t wall_clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Rebuilds the request's header lines as "Name: value" lines ending in CRLF, the form kept with an
// exchange.
std::string header_block(const curl::HeaderLines& lines) {
    std::string block;
    for (const auto& [name, value] : lines) {
        block += name + ": " + value + "\r\n";
    }
    return block;
}

// The values of the fields of that name (or the first one's), their blanks trimmed, as the
// bytes the server sent: a Location in GBK is read as the bytes it is (percent-encoded by the
// address reader), never decoded into other characters.
std::vector<std::string> fields_bytes(std::string_view head, std::string_view name,
                                      bool first_only = false) {
    std::vector<std::string> values;
    std::string_view lines = curl::header_lines(head);
    // Each pass takes one line up to CRLF; the last line, without one, empties `lines` and ends
    // the loop.
    while (!lines.empty()) {
        const std::size_t end = lines.find("\r\n");
        const std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 2);
        const std::size_t colon = line.find(':');
        // Comparing the colon's position with the name's length first means only a field of
        // exactly that name matches, so "Locations:" never counts as "Location"; a line without a
        // colon gives npos and never matches.
        if (colon == name.size() && equal_ignoring_ascii_case(line.substr(0, colon), name)) {
            values.emplace_back(trim_ascii_blanks(line.substr(colon + 1)));
            if (first_only) {
                break;
            }
        }
    }
    return values;
}

std::string field_bytes(std::string_view head, std::string_view name) {
    std::vector<std::string> values = fields_bytes(head, name, true);
    return values.empty() ? std::string() : std::move(values.front());
}

// What the readers look at, from a response head and body.
void read_answer(HopAnswer& answer, const std::string& head) {
    const std::vector<std::string> locations = fields_bytes(head, "Location");
    if (!locations.empty()) {
        answer.location = locations.front();
        // The same value twice is a server's slip; two different ones are no address.
        answer.locations_differ =
            std::any_of(locations.begin(), locations.end(),
                        [&](const std::string& other) { return other != locations.front(); });
    }
    // Refresh is taken as the raw bytes of its first field; Content-Type and Retry-After go
    // through header_field_value.
    answer.refresh = field_bytes(head, "Refresh");
    answer.content_type = header_field_value(head, "Content-Type");
    answer.retry_after = header_field_value(head, "Retry-After");
}

}  // namespace

int bound_ms(std::chrono::milliseconds bound) {
    // Clamping makes 0 ms (or less) into 1, since 0 would mean no bound, and 3,000,000,000 ms into
    // 2147483647.
    constexpr std::chrono::milliseconds::rep kMost = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(bound.count(), 1, kMost));
}

HopAnswer fetch_hop(const std::string& url, const NetworkSettings& settings, bool head) {
    HopAnswer answer;
    answer.method = head ? "HEAD" : "GET";
    // With a replay source nothing is requested and no exchange is appended: the kept answer is
    // returned whole, or not_in_store when none matches.
    if (settings.replay != nullptr) {
        if (std::optional<HopAnswer> kept = settings.replay->answer(answer.method, url)) {
            return std::move(*kept);
        }
        answer.failure = TransferFailure::not_in_store;
        return answer;
    }
    const Result<curl::TransferRequest> request =
        page_request(url, {.method = head ? kHttpHead : kHttpGet,
                           .timeout_ms = bound_ms(settings.timeout),
                           .total_timeout_ms = settings.total_timeout_ms,
                           .proxy = settings.proxy,
                           .proxy_from_environment = settings.proxy_from_environment,
                           .no_proxy = settings.no_proxy,
                           .verify_certificates = !settings.insecure,
                           .follow_redirects = false,
                           .body_prefix_bytes = kHopBodyBytes,
                           .headers = settings.headers,
                           .cookies = settings.cookies,
                           .decode_content = true,
                           .named_failures = true});
    const std::int64_t started = wall_clock_ms();
    const auto clock_start = std::chrono::steady_clock::now();
    curl::TransferResult result;
    // A request page_request refuses is never performed; its failure is mapped to a
    // TransferFailure and goes on as an incomplete transfer, so it is still recorded.
    if (!request) {
        result.failure = transfer_failure_of(request.failure());
    } else {
        result = curl::perform(*request);
    }
    // Read after the transfer, so the state includes any cookies this response set; it is read for
    // failed transfers too.
    if (settings.cookies != nullptr) {
        answer.cookies = settings.cookies->state();
    }
    const bool complete = result.outcome == curl::Outcome::complete;
    // Status, headers and body are read only from a complete transfer; otherwise the status stays
    // 0 and only the failure is set.
    if (!complete) {
        answer.failure = result.failure;
    } else {
        answer.status = static_cast<int>(result.status);
        read_answer(answer, result.head);
        const Bytes body = result.body.take_all();
        answer.body.assign(body.begin(), body.end());
    }
    // Every live request is recorded, failed ones included; request headers are empty when the
    // request could not be built, and response headers are empty when the transfer did not
    // complete.
    if (settings.exchanges != nullptr) {
        settings.exchanges->push_back(
            {.method = answer.method,
             .url = url,
             .request_headers = request ? header_block(request->headers) : std::string(),
             .status = answer.status,
             .response_headers = complete ? result.head : std::string(),
             .body = answer.body,
             .failure = answer.failure,
             .cookies = answer.cookies,
             .started_ms = started,
             .duration_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - clock_start)
                                .count()});
    }
    return answer;
}

Exchange unsent_exchange(const std::string& method, const std::string& url) {
    return {.method = method,
            .url = url,
            .failure = TransferFailure::timeout,
            .cut_by_deadline = true,
            .sent = false,
            .started_ms = wall_clock_ms()};
}

HopAnswer answer_of(const Exchange& exchange) {
    HopAnswer answer;
    answer.method = exchange.method;
    answer.status = exchange.status;
    answer.failure = exchange.failure;
    answer.cut_by_deadline = exchange.cut_by_deadline;
    // An unsent exchange gives 0 attempts, matching out_of_time, so counts in a replay equal the
    // original run's.
    answer.attempts = exchange.sent ? 1 : 0;
    answer.cookies = exchange.cookies;
    read_answer(answer, exchange.response_headers);
    answer.body = exchange.body;
    return answer;
}

}  // namespace brevora::cli
