/*
 * Splits an absolute http or https address into views over its own text, and reads query fields.
 * address_pieces cuts the fragment at the first "#", then the query at the first "?" before it,
 * then the authority up to the first "/" after the scheme. host_of then trims userinfo, port and
 * brackets from that authority. The returned views point into the caller's string, which must
 * outlive them. percent_decoded is the only function that returns decoded text.
 */
#include "text/address_pieces.h"

#include "platform/charset/ascii.h"
#include "text/text_primitives.h"

namespace brevora {
namespace {

// The host of an authority: after the last "@" (a password may hold one), without the
// port; an IPv6 literal without its brackets.
std::string_view host_of(std::string_view authority) {
    // For "u:p@h:8080" this gives "h"; an unclosed "[" keeps everything after it.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        return close == std::string_view::npos ? authority.substr(1)
                                               : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

}  // namespace

std::optional<AddressPieces> address_pieces(std::string_view address) {
    std::size_t scheme_end = 0;
    if (starts_with_ignoring_ascii_case(address, "https://")) {
        scheme_end = 8;
    } else if (starts_with_ignoring_ascii_case(address, "http://")) {
        scheme_end = 7;
    } else {
        return std::nullopt;
    }
    AddressPieces parts;
    std::string_view rest = address;
    // Cutting at "#" first keeps a "?" inside the fragment as part of the fragment.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        parts.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    parts.base = rest;
    const std::size_t slash = rest.find('/', scheme_end);
    // When no slash follows, slash - scheme_end is huge and substr runs to the end of rest, and
    // path is empty.
    const std::string_view authority = rest.substr(scheme_end, slash - scheme_end);
    parts.path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    parts.host = host_of(authority);
    if (parts.host.empty()) {
        return std::nullopt;
    }
    return parts;
}

std::vector<std::string_view> query_fields(std::string_view query) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t amp = query.find('&', start);
        // The same wraparound carries the last field to the end: "a=1&&b" gives "a=1", "" and "b",
        // and an empty query gives one empty field.
        fields.push_back(query.substr(start, amp - start));
        if (amp == std::string_view::npos) {
            return fields;
        }
        start = amp + 1;
    }
}

std::string_view query_field_name(std::string_view field) {
    return field.substr(0, field.find('='));
}

std::string_view query_field_value(std::string_view field) {
    const std::size_t equals = field.find('=');
    return equals == std::string_view::npos ? std::string_view{} : field.substr(equals + 1);
}

std::string percent_decoded(std::string_view text, bool plus_is_space) {
    // With nothing to decode, the text is copied unchanged.
    if (text.find_first_of(plus_is_space ? "%+" : "%") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // i + 2 < size ensures two characters follow the "%": "%2F" becomes "/", while "%2" and
        // "%zz" are kept as written.
        if (c == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
            hex_digit_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 +
                                            hex_digit_value(text[i + 2])));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace brevora
