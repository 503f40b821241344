#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The pieces of an address's host that the reader (web_address.h) puts together: IP
// addresses read and written as browsers do, and the bytes a domain may not hold.
namespace brevora {

// The IPv6 address between the brackets ("0:0::1") written the one way: lower-case hex,
// no leading zeros, the first longest run of two or more zero pieces as "::". An embedded
// IPv4 tail ("::ffff:1.2.3.4") is read too. Nothing when it is no IPv6 address.
std::optional<std::string> ipv6_serialised(std::string_view text);

// Whether the last label (a trailing dot aside) is a number: all decimal digits, or "0x"
// and hex digits. Such a host must be an IPv4 address or nothing.
bool ends_in_a_number(std::string_view domain);

// An IPv4 address (as read_ipv4 reads it, address_parts.h) written dotted decimal.
std::string ipv4_serialised(std::uint32_t address);

// Whether a percent-decoded domain must go through IDNA: it holds a byte of 0x80 or above
// or a label starting "xn--" (either case). Any other is just lower-cased.
bool needs_idna(std::string_view domain);

// Whether an ASCII domain holds a byte no host may: controls, space and
// "#%/:<>?@[\]^|" and DEL.
bool holds_forbidden_domain_byte(std::string_view domain);

}  // namespace brevora
