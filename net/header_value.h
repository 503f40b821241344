#pragma once

#include <string_view>

#include "net/request_headers.h"
#include "platform/charset/text_types.h"
#include "text/text_primitives.h"

namespace brevora {

// The rest of `text` after the last occurrence of `marker` that lies wholly within the
// first `start` bytes (the whole text when `start` is below 1 or past the end). A match
// starts only where a GBK character begins; ignore_case folds ASCII letters only. Empty
// when the marker does not occur there, or is empty.
Text text_after_last(std::string_view text, std::string_view marker, Position start = -1,
                     bool ignore_case = false);

// The value of the first line that begins with `name` (exact bytes): what follows the last
// name ": " on that line. Later lines are not looked at, so a first line such as
// "Connection-Id: 1" hides a later "Connection" line.
Text header_value(std::string_view headers, std::string_view name);

}  // namespace brevora
