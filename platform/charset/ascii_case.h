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

// ASCII letters in lower case, nothing else changed. Not tolower(): it depends on the
// locale.
char lower_ascii(char c);
std::string lower_ascii(std::string_view text);

// Whether every unit is below 0x80. ASCII reads the same in every form the program converts
// between (GB18030, UTF-8, UTF-16), and most strings it converts (addresses, header lines,
// numbers) are ASCII: those need no converter.
bool is_ascii(std::string_view text);
bool is_ascii(std::u16string_view text);

}  // namespace brevora
