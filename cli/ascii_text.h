#pragma once

#include <string_view>

// Small text helpers of the command line's readers. None depends on the locale: the
// <cctype> functions do, and would let other bytes count as blanks or letters.
namespace brevora::cli {

// Space, tab, CR, LF, vertical tab, form feed.
bool is_blank(char c);
std::string_view trim_blanks(std::string_view text);
// Moves `text` past its leading blanks.
void skip_blanks(std::string_view& text);
std::string_view trim_trailing_blanks(std::string_view text);

// ASCII letters compared without case, nothing else folded (prefixes:
// starts_with_ignoring_ascii_case, platform/charset/ascii_case.h).
bool contains_ignoring_case(std::string_view text, std::string_view word);

}  // namespace brevora::cli
