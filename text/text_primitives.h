#pragma once

#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/charset/text_types.h"

// The primitives every other text operation is built from. Positions are 1-based byte
// positions, -1 means not found, and only ASCII letters are ever folded for case.
namespace brevora {

using Position = std::ptrdiff_t;

// The first occurrence of `needle` at or after `start` (below 1 counts as 1). Candidate
// places step over GBK double-byte characters, so a match starts only where a character
// begins; a lead byte in the last place ends the search. An empty needle is found at 1
// whenever the searched part is not empty. With ignore_case, bytes with the values of
// ASCII letters match their other case wherever they stand.
Position search(std::string_view text, std::string_view needle, Position start = 1,
                bool ignore_case = false);

bool contains(std::string_view text, std::string_view needle, bool ignore_case = false);

// Every occurrence of `from`, found left to right by search() and not overlapping,
// replaced by `to`. An empty `from` changes nothing.
Text replace_all(std::string_view text, std::string_view from, std::string_view to,
                 bool ignore_case = false);

// Splits at an exact delimiter. An empty text gives no items; empty items between
// delimiters or before a leading one stay; a trailing delimiter adds no item. The views
// point into `text`.
std::vector<std::string_view> split(std::string_view text, std::string_view delimiter);

// Removes ASCII spaces (0x20) and full-width spaces (A1 A1) at both ends; nothing else.
std::string_view trim(std::string_view text);

// The value of one hexadecimal digit (either case), or -1 for any other byte.
int hex_digit_value(char c);

// Removes every ASCII space and every full-width space (A1 A1).
Text remove_spaces(std::string_view text);

inline constexpr Position kToEnd = std::numeric_limits<Position>::max();

// Byte counts, not characters; a count below 1 gives an empty part. A middle part that
// starts below 1 or past the end is empty.
std::string_view left_part(std::string_view text, Position count);
std::string_view right_part(std::string_view text, Position count);
std::string_view middle_part(std::string_view text, Position start, Position count = kToEnd);

}  // namespace brevora
