#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How a host spells an IP address: what the link signals tell of an IP host beyond the
// address it is (read_web_address writes every spelling the one way).
namespace brevora {

// How a host spells an IP address, as the URL standard's host parser reads it.
enum class IpSpelling {
    none,         // not an IP address
    dotted,       // four decimal parts: 192.168.1.1
    decimal,      // fewer parts, the last standing for the rest: 3232235777, 192.168.257
    octal,        // a part with a leading 0: 0300.0250.1.1
    hex,          // a part with 0x: 0xc0a80101, 0xc0.168.1.1
    ipv6,         // [2001:db8::1]
    ipv4_mapped,  // [::ffff:192.168.1.1], [::ffff:c0a8:101]
};

// An IPv4 address as the URL standard's host parser reads a host ending in a number, and
// how it was spelt.
struct Ipv4Reading {
    std::uint32_t address = 0;
    IpSpelling spelling = IpSpelling::none;
};

// `host` read as an IPv4 address ("0x7f.1", "2130706433", "0177.0.0.1", a trailing dot
// allowed): each part a decimal, octal (leading 0) or hex ("0x") number, every part but
// the last one byte, the last filling the bytes left. Nothing when it is none.
std::optional<Ipv4Reading> read_ipv4(std::string_view host);

// The spelling of a host (as AddressParts::host gives it, lower-case or not; a trailing
// dot allowed) when it is an IP address the URL standard accepts: each IPv4 part fits,
// and the whole fits in 32 bits. A part both octal and hex counts as hex.
IpSpelling ip_spelling(std::string_view host);

// "dotted", "decimal", ...: the names the JSON output uses.
std::string_view ip_spelling_name(IpSpelling spelling);

}  // namespace brevora
