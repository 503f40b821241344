#pragma once

#include <optional>
#include <string>
#include <string_view>

// An address taken apart as a browser reads its authority, without judging it: the parts
// the link signals look at. Pure functions over bytes; nothing is decoded or normalised
// except where said.
namespace brevora {

struct AddressParts {
    std::string scheme;  // lower-cased ASCII; "http" when the address names none
    // What stands before the last "@" of the authority ("user" in "http://user@host/",
    // "user:password" with a password); nothing when there is no "@".
    std::optional<std::string> userinfo;
    std::string host;  // as written: case, percent-escapes and a trailing dot kept; an IPv6
                       // address keeps its brackets ("[::1]")
    // The digits after the host's ":" as written; nothing without a ":" (an empty port,
    // "host:/", is empty).
    std::optional<std::string> port;
    std::string rest;  // path, query and fragment, from the first "/", "\", "?" or "#" on
};

// The parts of an address, or nothing when its authority holds no host ("http://",
// "http://user@:80/"). An address without "scheme://" is read as http, as the commands
// read their input. The authority ends at "/", "\" (as browsers read http and https), "?" or
// "#"; its last "@" ends the userinfo.
std::optional<AddressParts> split_address(std::string_view address);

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

// The spelling of a host (as AddressParts::host gives it, lower-case or not; a trailing
// dot allowed) when it is an IP address the URL standard accepts: each IPv4 part fits,
// and the whole fits in 32 bits. A part both octal and hex counts as hex.
IpSpelling ip_spelling(std::string_view host);

// "dotted", "decimal", ...: the names the JSON output uses.
std::string_view ip_spelling_name(IpSpelling spelling);

}  // namespace brevora
