#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/http/transfer_failure.h"
#include "text/html/html_tag.h"

namespace brevora::cli {

// The most of a body any hop reads: no more than the page readers look at.
inline constexpr std::size_t kHopBodyBytes = kPageBytesRead;

// One answer to a request made with redirects off, what the chain reader looks at.
struct HopAnswer {
    int status = 0;              // 0 when no response came
    std::string method = "GET";  // of the request that brought this answer
    std::string location;        // the Location header as given (UTF-8); empty when none
    // The answer names two different Locations: no client can tell which one it meant.
    bool locations_differ = false;
    std::string refresh;       // the Refresh header as given; empty when none
    std::string content_type;  // empty when none
    std::string retry_after;   // the Retry-After header as given; empty when none
    std::string body;          // at most the first kHopBodyBytes; empty for a HEAD
    TransferFailure failure = TransferFailure::none;
    // Timed out because the input's time (--max-time) ran out, not the request's own: as the
    // request saw it, or as the store kept it.
    bool cut_by_deadline = false;
    // The input's cookies after this exchange, in a form two states compare by (the same
    // text: the same cookies would be sent). Empty when it holds none.
    std::string cookies;
    // Requests made for this answer: retries, a HEAD asked again with GET. 0: none went out,
    // the input's time (--max-time) having run out before the hop could be asked.
    int attempts = 1;
    // A 429 or 503 asked to be asked again later than may be waited: the time it asked for.
    std::optional<std::chrono::seconds> wait_refused{};
};

// The answer of a hop the input's time ran out before: nothing was sent.
inline HopAnswer out_of_time(std::string method) {
    HopAnswer answer;
    answer.method = std::move(method);
    answer.failure = TransferFailure::timeout;
    answer.cut_by_deadline = true;
    answer.attempts = 0;
    return answer;
}

// Makes the request (with its retries) for one hop of an absolute http or https address.
using HopFetcher = std::function<HopAnswer(const std::string& url)>;

}  // namespace brevora::cli
