#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Single characters as ICU reads and writes them in UTF-8, and what its character
// properties say about them. An invalid sequence is no character.
namespace brevora::icu {

// The character a UTF-8 text starts with and the bytes it takes.
struct LeadingCharacter {
    char32_t code_point = 0;
    std::size_t bytes = 0;
};

// Nothing when the text is empty or starts with a sequence that is no character (a lone
// continuation byte, an overlong form, a surrogate, a cut-off sequence).
std::optional<LeadingCharacter> leading_character(std::string_view utf8);

// The UTF-8 form of a character; U+FFFD for a surrogate or a value beyond U+10FFFF.
std::string utf8_of(char32_t code_point);

// Whether a character stands between words rather than inside one, as a writer sets it
// around an address in running text: a control or invisible format character (zero-width
// and bidirectional marks), any space or line separator, and the punctuation the line
// breaking rules (UAX #14) keep off a word's edge: opening and closing brackets and
// quotes of any script (「」『』【】《》〈〉（）“”‘’«»), clause and sentence marks that close
// (、。，！？), and the ellipsis (…). The full-width colon and semicolon (：；) count too,
// as their ASCII forms end a sentence. Meant for characters beyond ASCII: ASCII's
// brackets and quotes have rules of their own in an address.
bool stands_between_words(char32_t code_point);

}  // namespace brevora::icu
