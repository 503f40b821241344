/*
 * Escapes untrusted UTF-8 for a terminal and cuts text to a byte budget. decode reads one strictly
 * valid UTF-8 sequence, next_piece turns one character into its own bytes or an escape, and
 * escape_into walks the text piece by piece under an output limit. The escaping, cutting and
 * testing functions below all build on these helpers and keep no state between calls.
 */
#include "text/control_escape.h"

namespace brevora {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kEllipsis = "...";

// The code point of the valid UTF-8 sequence at the front of `text` and its length; a
// length of 0 when the first byte starts none (Unicode's table of well-formed sequences).
struct Decoded {
    char32_t code_point;
    std::size_t length;
};

bool in(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// The text must not be empty, since the lead byte is read unchecked. The second byte's range is
// narrowed per lead to refuse overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF
// (F4); later bytes need only be continuation bytes.
Decoded decode(std::string_view text) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (in(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (in(lead, 0xE0, 0xEF)) {
        length = 3;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;
        second_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (in(lead, 0xF0, 0xF4)) {
        length = 4;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 0};
    }
    if (text.size() < length || !in(at(1), second_low, second_high)) {
        return {0, 0};
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For C3 A9
    // that gives 0x03, then (0x03 << 6) | 0x29 = U+00E9.
    auto code_point = static_cast<char32_t>(lead & (0x7F >> length));
    for (std::size_t i = 1; i < length; ++i) {
        if (i > 1 && !in(at(i), 0x80, 0xBF)) {
            return {0, 0};
        }
        code_point = (code_point << 6) | (at(i) & 0x3F);
    }
    return {code_point, length};
}

bool is_shown_code_point(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_c0_or_del(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// Only bytes below 0x20 can be kept, so DEL is escaped whatever the mask says.
bool kept(unsigned char byte, KeptControls keep) {
    return byte < 0x20 && (keep >> byte & 1) != 0;
}

// One character of the text as printed: the bytes themselves or their escape.
struct Piece {
    std::size_t length;  // bytes of the text it stands for
    char shown[6];
    std::size_t shown_length;  // 0: the text's own bytes
};

Piece next_piece(std::string_view text, KeptControls keep) {
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte >= 0x20 && byte < 0x7F) {
        return {1, {}, 0};
    }
    if (byte < 0x80) {
        if (kept(byte, keep)) {
            return {1, {}, 0};
        }
        return {1, {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]}, 4};
    }
    const Decoded decoded = decode(text);
    if (decoded.length == 0) {
        // An invalid lead or a broken sequence escapes only its first byte; the bytes after it are
        // read again as new pieces.
        return {1, {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]}, 4};
    }
    if (!is_shown_code_point(decoded.code_point)) {
        return {decoded.length, {}, 0};
    }
    const char32_t c = decoded.code_point;
    return {decoded.length,
            {'\\', 'u', kHex[c >> 12 & 0xF], kHex[c >> 8 & 0xF], kHex[c >> 4 & 0xF], kHex[c & 0xF]},
            6};
}

// Appends the escaped text to `out`; with a limit, stops before a piece that would take
// the output past it and answers false.
bool escape_into(std::string& out, std::string_view text, KeptControls keep, std::size_t limit) {
    while (!text.empty()) {
        // Printable ASCII runs are the common case: copied in one go.
        std::size_t run = 0;
        while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F) {
            ++run;
        }
        if (run > 0) {
            // Each byte of a plain ASCII run is a whole character, so the run can be cut at any
            // byte and fills the output up to exactly the limit.
            if (out.size() + run > limit) {
                out.append(text.substr(0, limit - out.size()));
                return false;
            }
            out.append(text.substr(0, run));
            text.remove_prefix(run);
            continue;
        }
        const Piece piece = next_piece(text, keep);
        const std::size_t shown = piece.shown_length == 0 ? piece.length : piece.shown_length;
        // An escape or multibyte character is taken whole or not at all, so the output never ends
        // in half of one.
        if (out.size() + shown > limit) {
            return false;
        }
        if (piece.shown_length == 0) {
            out.append(text.substr(0, piece.length));
        } else {
            out.append(piece.shown, piece.shown_length);
        }
        text.remove_prefix(piece.length);
    }
    return true;
}

}  // namespace

std::string escape_controls(std::string_view utf8, KeptControls keep) {
    std::string out;
    // With npos as the limit escape_into never stops early. Escapes may grow the string past this
    // reserve.
    out.reserve(utf8.size());
    escape_into(out, utf8, keep, std::string::npos);
    return out;
}

namespace {

// raw_c1_counts decides whether an invalid byte in 0x80..0x9F counts; an invalid byte from 0xA0 up
// never does. KeptControls plays no part here, so a tab makes this true.
bool holds(std::string_view utf8, bool raw_c1_counts) {
    while (!utf8.empty()) {
        const auto byte = static_cast<unsigned char>(utf8[0]);
        if (byte < 0x80) {
            if (is_c0_or_del(byte)) {
                return true;
            }
            utf8.remove_prefix(1);
            continue;
        }
        const Decoded decoded = decode(utf8);
        if (decoded.length == 0) {
            if (raw_c1_counts && byte <= 0x9F) {
                return true;
            }
            utf8.remove_prefix(1);
        } else if (is_shown_code_point(decoded.code_point)) {
            return true;
        } else {
            utf8.remove_prefix(decoded.length);
        }
    }
    return false;
}

}  // namespace

bool holds_controls(std::string_view utf8) {
    return holds(utf8, true);
}

bool holds_control_characters(std::string_view bytes) {
    return holds(bytes, false);
}

std::string cut_text(std::string_view utf8, std::size_t max_bytes) {
    if (utf8.size() <= max_bytes) {
        return std::string(utf8);
    }
    if (max_bytes < kEllipsis.size()) {
        return std::string(kEllipsis.substr(0, max_bytes));
    }
    const std::size_t room = max_bytes - kEllipsis.size();
    std::size_t kept_bytes = 0;
    while (kept_bytes < utf8.size()) {
        const Decoded decoded = decode(utf8.substr(kept_bytes));
        // An invalid byte counts as a one-byte character. For "héllo" with max_bytes 5, room is 2:
        // "h" fits, "é" would make 3, so the result is "h...".
        const std::size_t length = decoded.length == 0 ? 1 : decoded.length;
        if (kept_bytes + length > room) {
            break;
        }
        kept_bytes += length;
    }
    std::string out(utf8.substr(0, kept_bytes));
    out.append(kEllipsis);
    return out;
}

std::string escape_and_cut(std::string_view utf8, std::size_t max_bytes, KeptControls keep) {
    std::string out;
    out.reserve(utf8.size() < max_bytes ? utf8.size() : max_bytes);
    if (escape_into(out, utf8, keep, max_bytes)) {
        return out;
    }
    // Too long: again, with room for the ellipsis.
    out.clear();
    if (max_bytes < kEllipsis.size()) {
        return std::string(kEllipsis.substr(0, max_bytes));
    }
    // For "ab", byte 0x01, "cdef" with max_bytes 8, the escaped text is 10 bytes, so the first
    // pass fails. Here the limit is 5: "ab" fits and the 4-byte escape does not, giving "ab...".
    escape_into(out, utf8, keep, max_bytes - kEllipsis.size());
    out.append(kEllipsis);
    return out;
}

}  // namespace brevora
