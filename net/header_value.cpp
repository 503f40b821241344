#include "net/header_value.h"

namespace brevora {
namespace {

bool is_lead_byte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

Text text_after_last(std::string_view text, std::string_view marker, Position start,
                     bool ignore_case) {
    if (marker.empty()) {
        return {};
    }
    const auto size = static_cast<Position>(text.size());
    const Position limit = start < 1 || start > size ? size : start;
    const auto marker_size = static_cast<Position>(marker.size());
    // Forward from match to match: searching backwards cannot tell where GBK characters
    // begin. Each next search starts at the character after the last match's first byte,
    // so overlapping occurrences count too.
    Position last = -1;
    for (Position at = search(text, marker, 1, ignore_case);
         at != -1 && at + marker_size - 1 <= limit;
         at = search(text, marker,
                     at + (is_lead_byte(text[static_cast<std::size_t>(at - 1)]) ? 2 : 1),
                     ignore_case)) {
        last = at;
    }
    if (last == -1) {
        return {};
    }
    return Text(text.substr(static_cast<std::size_t>(last - 1 + marker_size)));
}

Text header_value(std::string_view headers, std::string_view name) {
    const Text marker = Text(name) + ": ";
    for (std::string_view line : split(headers, "\r\n")) {
        if (line.starts_with(name)) {
            return text_after_last(line, marker);
        }
    }
    return {};
}

}  // namespace brevora
