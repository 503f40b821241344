/*
 * Finds the text between two markers after turning each quote placeholder into a quote; the right
 * marker is searched only from the first byte after the left one.
 */
#include "text/text_between.h"

namespace brevora {

Text text_between(std::string_view text, std::string_view left, std::string_view right,
                  Position start, bool ignore_case) {
    const Text left_marker = replace_all(left, kQuotePlaceholder, "\"");
    const Text right_marker = replace_all(right, kQuotePlaceholder, "\"");

    const Position left_at = search(text, left_marker, start, ignore_case);
    if (left_at == -1) {
        return {};
    }
    // For example, "ab" found at 3 gives 5 here, the first byte after it.
    const Position from = left_at + static_cast<Position>(left_marker.size());
    const Position end = search(text, right_marker, from, ignore_case);
    if (end == -1) {
        return {};
    }
    return Text(middle_part(text, from, end - from));
}

}  // namespace brevora
