#pragma once

#include <string_view>

namespace brevora {

// Whether two strings are equal with ASCII letters compared without case. Nothing else is
// folded: protocol names, labels and member names are ASCII, and a locale-dependent fold
// would let other bytes match.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, compared the same way.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

}  // namespace brevora
