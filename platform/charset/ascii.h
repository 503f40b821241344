#pragma once

#include <string>
#include <string_view>

// ASCII, the one home of every byte test and fold the program makes on protocol text:
// schemes, host names, header names, HTML tags, list files. None of it follows the
// locale, as the <cctype> functions do: under another locale they let other bytes count
// as letters, digits or blanks, and fold bytes that are parts of UTF-8 characters.
namespace brevora {

constexpr bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_ascii_alphanumeric(char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}

// Space, tab, CR, LF, vertical tab, form feed.
constexpr bool is_ascii_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The byte with an ASCII capital lower-cased, any other byte as it is.
constexpr char ascii_lowercase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with ASCII letters lower-cased and every other byte as it is (host names, schemes).
std::string ascii_lowercase(std::string_view text);

// Whether two strings are equal with ASCII letters compared without case. Nothing else is
// folded: protocol names, labels and member names are ASCII, and a locale-dependent fold
// would let other bytes match.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, compared the same way.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

// Whether `word` stands anywhere in `text`, compared the same way.
bool contains_ignoring_ascii_case(std::string_view text, std::string_view word);

// The text without its leading and trailing blanks (is_ascii_blank).
std::string_view trim_ascii_blanks(std::string_view text);
std::string_view trim_trailing_ascii_blanks(std::string_view text);
// Moves `text` past its leading blanks.
void skip_ascii_blanks(std::string_view& text);

// Whether every unit is below 0x80. ASCII reads the same in every form the program converts
// between (GB18030, UTF-8, UTF-16), and most strings it converts (addresses, header lines,
// numbers) are ASCII: those need no converter.
bool is_ascii(std::string_view text);
bool is_ascii(std::u16string_view text);

}  // namespace brevora
