#pragma once

#include <span>
#include <string_view>

#include "services/service_answer.h"

namespace brevora {

// A public shortening service that needs no account: one GET of the endpoint followed by
// a fixed path and query that ends in "url=", then the encoded long address. The answer is
// the short link as plain text.
struct KeylessService {
    std::string_view name;
    std::string_view endpoint;  // scheme and host, without a trailing slash
    std::string_view request;   // path and query up to the encoded address
};

// is.gd, v.gd, tinyurl and da.gd, in that order.
std::span<const KeylessService> keyless_services();

// Asks one of them for a long address already percent-encoded (encoded_long_address,
// encoded_utf8_address), with the request-object client's request and default headers.
ServiceAnswer ask_keyless(const KeylessService& service, std::string_view encoded_address,
                          std::string_view endpoint, const ServiceSettings& settings = {});

}  // namespace brevora
