#pragma once

#include <string_view>

namespace brevora {

// Whether two strings are equal with ASCII letters compared without case. Nothing else is
// folded: protocol names, labels and member names are ASCII, and a locale-dependent fold
// would let other bytes match.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace brevora
