// escape_controls over arbitrary bytes. Input: a flags byte (bit 0: keep tab), a length
// byte (the cut's max_bytes), then the text.
#include <string>

#include "fuzz/fuzz_input.h"
#include "text/control_escape.h"

using brevora::fuzz::check;

namespace {

// Written apart from the code under test: what a terminal must never receive. Answers
// false on a control byte, a C1 or bidirectional control in UTF-8, or invalid UTF-8.
bool is_safe_utf8(std::string_view text, bool tab_allowed) {
    // Answers 0 past the end, which is no continuation byte, so a lookup beyond the text can never
    // pass the continuation test.
    const auto at = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned b = at(i);
        if (b < 0x80) {
            if ((b < 0x20 && !(tab_allowed && b == '\t')) || b == 0x7F) {
                return false;
            }
            ++i;
            continue;
        }
        // The lead byte gives the length: 0xE2 gives 3, and a continuation byte 0x80 to 0xBF gives
        // 0 and fails; leads 0xC0 and 0xC1 can only start overlong forms, and leads above 0xF4 can
        // only reach past U+10FFFF.
        std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (length == 0 || b < 0xC2 || b > 0xF4 || i + length > text.size()) {
            return false;
        }
        // 0x7F >> length keeps only the lead's payload bits: for length 3 the mask is 0x0F, so the
        // lead 0xE2 contributes 0x2.
        std::uint32_t c = b & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((at(i + k) & 0xC0) != 0x80) {
                return false;
            }
            c = c << 6 | (at(i + k) & 0x3F);
        }
        // The smallest code point each length may carry, so an overlong form fails: E0 80 80
        // decodes to 0, below 0x800.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        // C1 controls, the Arabic letter mark, the left-to-right and right-to-left marks, the
        // embeddings and overrides, and the isolates.
        if ((c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    // byte() answers 0 on used-up input, so a short input keeps no tab and cuts to 0 bytes.
    const bool keep_tab = (input.byte() & 1) != 0;
    const std::size_t max_bytes = input.byte();
    const std::string_view text = input.rest();
    const brevora::KeptControls keep = keep_tab ? brevora::kKeepTab : brevora::kKeepNoControls;

    const std::string escaped = brevora::escape_controls(text, keep);
    check(is_safe_utf8(escaped, keep_tab), "no control byte survives escaping");
    check(keep_tab || !brevora::holds_controls(escaped), "escaped text holds no control");
    // Both directions: escaping must leave text that is already safe untouched, and must change
    // any text that is not.
    check((escaped == text) == is_safe_utf8(text, keep_tab),
          "text without controls or invalid bytes comes back unchanged");

    const std::string cut = brevora::escape_and_cut(text, max_bytes, keep);
    check(cut.size() <= max_bytes, "a cut text fits its bound");
    check(is_safe_utf8(cut, keep_tab), "no control byte survives escaping and cutting");
    if (escaped.size() <= max_bytes) {
        check(cut == escaped, "text that fits is not cut");
    } else if (max_bytes >= 3) {
        check(cut.ends_with("...") &&
                  escaped.starts_with(std::string_view(cut).substr(0, cut.size() - 3)),
              "a cut text is a start of the escaped text and an ellipsis");
    }

    const std::string plain_cut = brevora::cut_text(text, max_bytes);
    check(plain_cut.size() <= max_bytes, "a cut text fits its bound");
    // Only input that is already valid must stay valid, so a plain cut may not split a multi-byte
    // sequence.
    if (is_safe_utf8(text, true)) {
        check(is_safe_utf8(plain_cut, true), "cutting valid UTF-8 keeps it valid");
    }
    return 0;
}
