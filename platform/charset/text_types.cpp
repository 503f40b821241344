/*
 * Converts between Bytes and Text: a zero byte ends the text, and the reverse adds no terminator.
 */
#include "platform/charset/text_types.h"

#include <algorithm>

namespace brevora {

Text text_from_bytes(const Bytes& bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return Text(bytes.begin(), end);
}

Bytes bytes_from_text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace brevora
