#pragma once

#include <string>
#include <string_view>

#include "services/service_answer.h"

namespace brevora {

// One GET of a service's request address (ASCII once its long address is encoded) through
// the client the settings name, with the window's default headers and redirects followed.
ServiceAnswer ask_service(std::string_view url, const ServiceSettings& settings);

// The percent-encoded UTF-8 form of the long address every service puts after "url=", for
// the window's Text.
Text encoded_long_address(std::string_view long_address);

// The same for a long address already in UTF-8, without going through Text when it is
// valid UTF-8; an invalid sequence is sent as U+FFFD, as the Text form of it would be.
std::string encoded_utf8_address(std::string_view long_address);

}  // namespace brevora
