/*
 * Implements byte-wise ASCII folding, comparison, search and trimming without the locale. Every
 * comparison folds through ascii_lowercase, and the trimming functions shrink views instead of
 * copying.
 */
#include "platform/charset/ascii.h"

#include <algorithm>

namespace brevora {

std::string ascii_lowercase(std::string_view text) {
    std::string lowered(text);
    // The copy is folded in place one byte at a time, so bytes outside A to Z pass through
    // unchanged.
    for (char& c : lowered) {
        c = ascii_lowercase(c);
    }
    return lowered;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // A length mismatch answers false before any byte is folded.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lowercase(a[i]) != ascii_lowercase(b[i])) {
            return false;
        }
    }
    return true;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool contains_ignoring_ascii_case(std::string_view text, std::string_view word) {
    // An empty word matches at position 0, even in empty text. A word longer than the text never
    // enters the loop and gives false.
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (equal_ignoring_ascii_case(text.substr(at, word.size()), word)) {
            return true;
        }
    }
    return false;
}

// Only the view shrinks; the result still points into the caller's storage.
std::string_view trim_trailing_ascii_blanks(std::string_view text) {
    while (!text.empty() && is_ascii_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

void skip_ascii_blanks(std::string_view& text) {
    while (!text.empty() && is_ascii_blank(text.front())) {
        text.remove_prefix(1);
    }
}

std::string_view trim_ascii_blanks(std::string_view text) {
    skip_ascii_blanks(text);
    return trim_trailing_ascii_blanks(text);
}

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
    // pass the test.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_ascii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

}  // namespace brevora
