#pragma once

#include <string_view>

#include "platform/charset/text_types.h"
#include "text/text_primitives.h"

namespace brevora {

// Marker text that stands for a double quote, so that markers can be written without one.
inline constexpr std::string_view kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";  // "#引号" in GBK

// The part of `text` between the first `left` at or after `start` and the first `right`
// after it, found with search(). Either marker may spell a double quote as the
// placeholder. Empty when either marker is missing, and always empty for an empty `right`;
// an empty `left` matches at the first byte.
Text text_between(std::string_view text, std::string_view left, std::string_view right,
                  Position start = 0, bool ignore_case = false);

}  // namespace brevora
