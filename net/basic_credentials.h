#pragma once

#include <string_view>

#include "platform/charset/text_types.h"
#include "platform/http/base64.h"

namespace brevora {

// "Basic " followed by the base64 of the bytes user ":" password (code-page bytes, no
// terminator), the value of an Authorization or Proxy-Authorization header.
Text basic_credentials(std::string_view user, std::string_view password);

}  // namespace brevora
