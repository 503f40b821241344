/*
 * Reads and writes the host forms a web address can take. ipv6_serialised parses the text between
 * brackets into eight 16-bit pieces in one pass. It then moves the pieces written after a "::" to
 * the end and writes the address back in its shortest form. last_label and ends_in_a_number decide
 * whether a domain must be read as IPv4, which ipv4_serialised writes dotted. needs_idna and
 * holds_forbidden_domain_byte are independent byte scans, and no function keeps state between
 * calls.
 */
#include "text/address_host.h"

#include <array>
#include <cstdint>

#include "platform/charset/ascii.h"
#include "text/text_primitives.h"

namespace brevora {
namespace {

// Drops one trailing dot unless the domain is only ".", then returns what follows the last dot:
// "a.b.1." gives "1", "abc" gives "abc", and "." gives an empty label.
std::string_view last_label(std::string_view domain) {
    if (domain.ends_with('.') && domain.size() > 1) {
        domain.remove_suffix(1);
    }
    const std::size_t dot = domain.rfind('.');
    return dot == std::string_view::npos ? domain : domain.substr(dot + 1);
}

}  // namespace

std::optional<std::string> ipv6_serialised(std::string_view text) {
    std::array<std::uint16_t, 8> pieces{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // at yields '\0' past the end, so a lookahead such as at(p + 1) needs no bounds check; '\0' is
    // no hex digit, decimal digit, dot or colon.
    const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const auto end = [&] { return p >= text.size(); };
    // A leading colon must begin "::"; compress records the piece index where the elided zeros go,
    // and piece moves past it.
    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return std::nullopt;
        }
        p += 2;
        compress = ++piece;
    }
    while (!end()) {
        // Any text left after eight pieces is too many.
        if (piece == 8) {
            return std::nullopt;
        }
        if (at(p) == ':') {
            // Only one "::" is allowed.
            if (compress) {
                return std::nullopt;
            }
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits make one piece; a fifth digit is then neither ':' nor '.' nor
        // the end, and the text is refused below.
        while (length < 4 && !end() && hex_digit_value(at(p)) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_digit_value(at(p)));
            ++p;
            ++length;
        }
        // A dot means the digits just read began a dotted IPv4 tail, which takes two pieces, so
        // piece may be at most 6.
        if (at(p) == '.' && !end()) {
            if (length == 0 || piece > 6) {
                return std::nullopt;
            }
            // Rewinds over the digits read as hex to read them again as decimal.
            p -= length;
            int numbers_seen = 0;
            while (!end()) {
                if (numbers_seen > 0) {
                    if (at(p) != '.' || numbers_seen >= 4) {
                        return std::nullopt;
                    }
                    ++p;
                }
                if (!is_ascii_digit(at(p))) {
                    return std::nullopt;
                }
                std::optional<unsigned> part;
                while (is_ascii_digit(at(p))) {
                    const auto number = static_cast<unsigned>(at(p) - '0');
                    // "0" alone is a part, but a 0 followed by more digits ("01") is refused, as
                    // is any part above 255.
                    if (!part) {
                        part = number;
                    } else if (*part == 0) {
                        return std::nullopt;
                    } else {
                        part = *part * 10 + number;
                    }
                    if (*part > 255) {
                        return std::nullopt;
                    }
                    ++p;
                }
                pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + *part);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            // The IPv4 tail must end the text.
            break;
        }
        // A colon that ends the text ("1:") is refused, and so is anything after a piece other
        // than a colon or the end.
        if (at(p) == ':' && !end()) {
            ++p;
            if (end()) {
                return std::nullopt;
            }
        } else if (!end()) {
            return std::nullopt;
        }
        pieces[piece++] = static_cast<std::uint16_t>(value);
    }
    // Moves the pieces written after "::" to the end. For "1::2": pieces[0]=1, compress=2,
    // pieces[2]=2, piece=3; one swap moves pieces[2] to pieces[7], giving 1,0,0,0,0,0,0,2. Without
    // "::" exactly eight pieces are needed.
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(pieces[piece], pieces[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }

    // The first longest run of zero pieces, two at least.
    std::size_t run_start = 8;
    // run_length starts at 1 so a lone zero piece is never compressed, and the strict comparison
    // keeps the first of equally long runs.
    std::size_t run_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && pieces[j] == 0) {
            ++j;
        }
        if (j - i > run_length) {
            run_start = i;
            run_length = j - i;
        }
        // Jumps past a zero run, or one step past a nonzero piece.
        i = j == i ? i + 1 : j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 8; ++i) {
        // The run becomes "::" at the start, or a ":" after the colon the previous piece wrote; a
        // run reaching index 7 ends the loop, leaving "1::".
        if (i == run_start) {
            out += i == 0 ? "::" : ":";
            i += run_length - 1;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (static_cast<unsigned>(pieces[i]) >> shift) & 0xfu;
            // Leading zero nibbles are skipped, but the last nibble is always written, so a zero
            // piece prints "0".
            if (nibble != 0 || started || shift == 0) {
                out.push_back(kHex[nibble]);
                started = true;
            }
        }
        if (i != 7) {
            out.push_back(':');
        }
    }
    return out;
}

// "0x" alone counts too, in line with read_ipv4 reading it as zero.
bool ends_in_a_number(std::string_view domain) {
    const std::string_view last = last_label(domain);
    if (last.empty()) {
        return false;
    }
    bool digits = true;
    for (const char c : last) {
        digits = digits && is_ascii_digit(c);
    }
    if (digits) {
        return true;
    }
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        for (const char c : last.substr(2)) {
            if (hex_digit_value(c) < 0) {
                return false;
            }
        }
        return true;
    }
    return false;
}

std::string ipv4_serialised(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xff);
        if (shift != 0) {
            out.push_back('.');
        }
    }
    return out;
}

bool needs_idna(std::string_view domain) {
    if (!is_ascii(domain)) {
        return true;
    }
    std::size_t start = 0;
    // Tests the start of each label: position 0, then each position after a dot; a trailing dot
    // leaves an empty last label, which cannot match.
    while (start <= domain.size()) {
        if (starts_with_ignoring_ascii_case(domain.substr(start), "xn--")) {
            return true;
        }
        const std::size_t dot = domain.find('.', start);
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return false;
}

bool holds_forbidden_domain_byte(std::string_view domain) {
    for (const char c : domain) {
        // The unsigned value keeps bytes of 0x80 and above out of the <= 0x20 test, so they are
        // not counted as forbidden.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            return true;
        }
        switch (c) {
            case '#':
            case '%':
            case '/':
            case ':':
            case '<':
            case '>':
            case '?':
            case '@':
            case '[':
            case '\\':
            case ']':
            case '^':
            case '|':
                return true;
            default:
                break;
        }
    }
    return false;
}

}  // namespace brevora
