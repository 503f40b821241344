#pragma once

#include <string_view>

#include "services/service_answer.h"

namespace brevora {

// One GET of a service's request address through the request-object client, as the window
// makes it (default headers, redirects followed) with the settings applied.
ServiceAnswer ask_with_request_object(std::string_view url, const ServiceSettings& settings);

// The percent-encoded UTF-8 form of the long address every service puts after "url=".
Text encoded_long_address(std::string_view long_address);

}  // namespace brevora
