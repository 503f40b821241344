/*
 * Recognises IP hosts as the URL standard's host parser does and names how each is spelt.
 * read_ipv4 splits a host at dots and reads each part through ipv4_part in decimal, octal or hex.
 * It checks the part sizes, packs the parts into 32 bits and notes which bases it saw.
 * ipv6_spelling hands bracketed hosts to inet_pton and checks for the IPv4-mapped prefix.
 * ip_spelling chooses between the two by a leading bracket, and ip_spelling_name turns the result
 * into output text.
 */
#include "text/address_parts.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>

#include "platform/charset/ascii.h"

namespace brevora {
namespace {

enum class PartBase { decimal, octal, hex };

// One IPv4 part as the URL standard reads it; nothing when it is no number.
std::optional<std::uint64_t> ipv4_part(std::string_view part, PartBase& base) {
    // base is an out-parameter written on every call. "0x" or "0X" means hex; any other leading 0
    // followed by more characters means octal with that one zero dropped, so "0" alone stays
    // decimal zero.
    base = PartBase::decimal;
    unsigned radix = 10;
    if (part.size() >= 2 && part[0] == '0' && ascii_lowercase(part[1]) == 'x') {
        part.remove_prefix(2);
        base = PartBase::hex;
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        base = PartBase::octal;
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        unsigned digit = 0;
        if (is_ascii_digit(c)) {
            digit = static_cast<unsigned>(c - '0');
        } else if (radix == 16 && ascii_lowercase(c) >= 'a' && ascii_lowercase(c) <= 'f') {
            digit = static_cast<unsigned>(ascii_lowercase(c) - 'a' + 10);
        } else {
            return std::nullopt;
        }
        // Catches 8 and 9 in octal parts, so "08" is refused.
        if (digit >= radix) {
            return std::nullopt;
        }
        value = value * radix + digit;
        // Checking after each digit keeps value at most 2^32-1 before the next multiply, so value
        // * 16 + 15 stays well inside 64 bits.
        if (value > 0xffffffffULL) {
            return std::nullopt;  // too big for any part; stop before it overflows
        }
    }
    // "0x" alone is zero; an empty part is no number.
    if (part.empty() && base != PartBase::hex) {
        return std::nullopt;
    }
    return value;
}

IpSpelling ipv6_spelling(std::string_view host) {
    // Only a host wholly enclosed in brackets can be IPv6.
    if (host.size() < 2 || host.front() != '[' || host.back() != ']') {
        return IpSpelling::none;
    }
    std::string inside(host.substr(1, host.size() - 2));
    // A zone ("%25eth0") names an interface, not another address.
    if (const std::size_t zone = inside.find('%'); zone != std::string::npos) {
        inside.resize(zone);
    }
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET6, inside.c_str(), bytes.data()) != 1) {
        return IpSpelling::none;
    }
    // Ten zero bytes followed by ff ff is the IPv4-mapped prefix; every other address is plain
    // ipv6.
    for (std::size_t i = 0; i < 10; ++i) {
        if (bytes[i] != 0) {
            return IpSpelling::ipv6;
        }
    }
    return bytes[10] == 0xff && bytes[11] == 0xff ? IpSpelling::ipv4_mapped : IpSpelling::ipv6;
}

}  // namespace

std::optional<Ipv4Reading> read_ipv4(std::string_view host) {
    // Only one trailing dot is dropped; "1.2.3.4.." keeps a dot and then fails on the empty last
    // part.
    if (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    if (host.empty()) {
        return std::nullopt;
    }
    std::array<std::uint64_t, 4> parts{};
    std::size_t count = 0;
    bool octal = false;
    bool hex = false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string_view text = host.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // A fifth part refuses the host, and so does an empty part ("1..2"), which ipv4_part
        // rejects.
        if (count == parts.size()) {
            return std::nullopt;
        }
        PartBase base = PartBase::decimal;
        const auto value = ipv4_part(text, base);
        if (!value) {
            return std::nullopt;
        }
        octal = octal || base == PartBase::octal;
        hex = hex || base == PartBase::hex;
        parts[count++] = *value;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // Every part but the last is one byte; the last fills the bytes left.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 255) {
            return std::nullopt;
        }
    }
    // The last part may fill 5 - count bytes: with one part it must be below 2^32, with four parts
    // below 256. For "192.168.257", 257 is below 65536 and address = 192<<24 + 168<<16 + 257,
    // which is 192.168.1.1.
    if (parts[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) {
        return std::nullopt;
    }
    std::uint64_t address = parts[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) {
        address += parts[i] << (8 * (3 - i));
    }
    // Hex takes precedence over octal, and only four decimal parts count as dotted.
    const IpSpelling spelling = hex          ? IpSpelling::hex
                                : octal      ? IpSpelling::octal
                                : count == 4 ? IpSpelling::dotted
                                             : IpSpelling::decimal;
    return Ipv4Reading{static_cast<std::uint32_t>(address), spelling};
}

IpSpelling ip_spelling(std::string_view host) {
    if (host.starts_with('[')) {
        return ipv6_spelling(host);
    }
    const std::optional<Ipv4Reading> ipv4 = read_ipv4(host);
    return ipv4 ? ipv4->spelling : IpSpelling::none;
}

std::string_view ip_spelling_name(IpSpelling spelling) {
    switch (spelling) {
        case IpSpelling::dotted:
            return "dotted";
        case IpSpelling::decimal:
            return "decimal";
        case IpSpelling::octal:
            return "octal";
        case IpSpelling::hex:
            return "hex";
        case IpSpelling::ipv6:
            return "ipv6";
        case IpSpelling::ipv4_mapped:
            return "ipv4-mapped";
        case IpSpelling::none:
            break;
    }
    // Reached for none and for any value outside the listed enumerators.
    return "none";
}

}  // namespace brevora
