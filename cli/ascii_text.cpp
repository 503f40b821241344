/*
 * Locale-free blank trimming and ASCII case-insensitive containment, built from is_blank and
 * equal_ignoring_ascii_case.
 */
#include "cli/ascii_text.h"

#include "platform/charset/ascii_case.h"

namespace brevora::cli {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

void skip_blanks(std::string_view& text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
}

std::string_view trim_trailing_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// An all-blank text is emptied by the leading loop, so the trailing trim then returns it
// unchanged.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    return trim_trailing_blanks(text);
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
    // Checks each start position in turn; a word longer than the text never enters the loop, e.g.
    // word "abc" in "aB" gives 0+3 > 2, so false.
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (equal_ignoring_ascii_case(text.substr(at, word.size()), word)) {
            return true;
        }
    }
    return false;
}

}  // namespace brevora::cli
