/*
 * Provides ASCII case comparison, prefix test, lower-casing and ASCII tests, folding with a local
 * lambda that maps only A to Z; every other byte compares as it is.
 */
#include "platform/charset/ascii_case.h"

#include <algorithm>

namespace brevora {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Adding 32 maps a capital to its small letter: 'A' (65) becomes 'a' (97).
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    // The length check comes first, so substr never cuts a prefix longer than the text.
    return text.size() >= prefix.size() &&
           equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// Maps only A to Z; every other byte, including bytes at or above 0x80, is returned unchanged.
char ascii_lowercase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowercase(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        c = ascii_lowercase(c);
    }
    return lowered;
}

bool is_ascii(std::string_view text) {
    // Casting to unsigned char keeps bytes at or above 0x80 from reading as negative and passing.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_ascii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

}  // namespace brevora
