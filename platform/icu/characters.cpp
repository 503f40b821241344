/*
 * Decodes the first UTF-8 character of a text, encodes one character as UTF-8, and classifies a
 * character with ICU's general category and line-break property; the three functions share no
 * state.
 */
#include "platform/icu/characters.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace brevora::icu {

std::optional<LeadingCharacter> leading_character(std::string_view utf8) {
    if (utf8.empty()) {
        return std::nullopt;
    }
    // U8_NEXT takes an int32_t length; a character needs four bytes at most.
    const auto length = static_cast<int32_t>(utf8.size() < 4 ? utf8.size() : 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t at = 0;
    UChar32 code_point = 0;
    U8_NEXT(bytes, at, length, code_point);
    // U8_NEXT leaves a negative value for any ill-formed or truncated sequence.
    if (code_point < 0) {
        return std::nullopt;
    }
    return LeadingCharacter{static_cast<char32_t>(code_point), static_cast<std::size_t>(at)};
}

std::string utf8_of(char32_t code_point) {
    uint32_t c = code_point;
    // U8_APPEND_UNSAFE does no validation, so out-of-range values and surrogates are swapped for
    // U+FFFD before encoding.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    uint8_t bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

bool stands_between_words(char32_t code_point) {
    const auto c = static_cast<UChar32>(code_point);
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            break;
    }
    // Characters not caught by general category are tested by line-break class.
    switch (u_getIntPropertyValue(c, UCHAR_LINE_BREAK)) {
        case U_LB_OPEN_PUNCTUATION:
        case U_LB_CLOSE_PUNCTUATION:
        case U_LB_CLOSE_PARENTHESIS:
        case U_LB_EXCLAMATION:
        case U_LB_QUOTATION:
        case U_LB_INSEPARABLE:
            return true;
        default:
            break;
    }
    // Line breaking lets a line start with these (class NS), so they are not above.
    return code_point == U'\uFF1A' || code_point == U'\uFF1B';
}

}  // namespace brevora::icu
