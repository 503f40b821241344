#pragma once

#include <string_view>

#include "platform/charset/text_types.h"

namespace brevora {

// The value of the first header line named Location in a block of "\r\n"-separated lines:
// the name matched whole and without regard to ASCII case (so Content-Location never
// counts), the value up to the end of its line with the one space after the colon removed.
// Empty when no line carries that name.
Text location_header(std::string_view response_headers);

// The same rule for any header name (ASCII letters, digits and "-").
Text named_header_value(std::string_view response_headers, std::string_view name);

}  // namespace brevora
