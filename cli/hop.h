#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/http/transfer_failure.h"

namespace brevora::cli {

// The most of a body any hop reads: a meta refresh stands in a page's head.
inline constexpr std::size_t kHopBodyBytes = 64 * 1024;

// One answer to a request made with redirects off, what the chain reader looks at.
struct HopAnswer {
    int status = 0;            // 0 when no response came
    std::string location;      // the Location header as given (UTF-8); empty when none
    std::string refresh;       // the Refresh header as given; empty when none
    std::string content_type;  // empty when none
    std::string body;          // at most the first kHopBodyBytes
    TransferFailure failure = TransferFailure::none;
};

// Makes one request of an absolute http or https address.
using HopFetcher = std::function<HopAnswer(const std::string& url)>;

}  // namespace brevora::cli
