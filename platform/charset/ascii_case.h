#pragma once

#include <string>
#include <string_view>

namespace brevora {

// Whether two strings are equal with ASCII letters compared without case. Nothing else is
// folded: protocol names, labels and member names are ASCII, and a locale-dependent fold
// would let other bytes match.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, compared the same way.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

// The text with ASCII letters lower-cased and every other byte as it is (host names, schemes).
std::string ascii_lowercase(std::string_view text);
char ascii_lowercase(char c);

// Whether every unit is below 0x80. ASCII reads the same in every form the program converts
// between (GB18030, UTF-8, UTF-16), and most strings it converts (addresses, header lines,
// numbers) are ASCII: those need no converter.
bool is_ascii(std::string_view text);
bool is_ascii(std::u16string_view text);

}  // namespace brevora
