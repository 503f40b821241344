// text_between over arbitrary text and markers. Input: a start byte ('0' is start 0),
// a flags byte (bit 0: ignore case), then "left\0right\0text".
#include <string>

#include "fuzz/fuzz_input.h"
#include "text/text_between.h"

using brevora::Position;
using brevora::Text;
using brevora::fuzz::ascii_folded;
using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    // Subtracting '0' makes byte '0' start 0 and '1' start 1, so any printable digit picks a small
    // start.
    const Position start = static_cast<Position>(input.byte()) - '0';
    const bool ignore_case = (input.byte() & 1) != 0;
    const std::string_view left = input.field();
    const std::string_view right = input.field();
    const std::string_view text = input.rest();

    const Text result = brevora::text_between(text, left, right, start, ignore_case);
    // An empty result is found at offset 0 of any text, so this check holds trivially for it.
    check(text.find(result) != std::string_view::npos, "the result is a part of the text");
    if (!result.empty()) {
        // The markers are compared after kQuotePlaceholder is replaced by a double quote, so the
        // framed string is rebuilt the same way before it is searched for.
        const Text left_marker = brevora::replace_all(left, brevora::kQuotePlaceholder, "\"");
        const Text right_marker = brevora::replace_all(right, brevora::kQuotePlaceholder, "\"");
        const std::string framed = left_marker + result + right_marker;
        // Both sides are folded with ascii_folded, so only ASCII letters are compared without
        // regard to case.
        if (ignore_case) {
            check(ascii_folded(text).find(ascii_folded(framed)) != std::string::npos,
                  "left, result and right stand together in the text (any case)");
        } else {
            check(text.find(framed) != std::string_view::npos,
                  "left, result and right stand together in the text");
        }
    }
    return 0;
}
