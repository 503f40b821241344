#pragma once

#include <string>
#include <string_view>

// The public suffix list, through libpsl: the newest of the list compiled into the library
// and the one the system keeps (/usr/share/publicsuffix, Debian's publicsuffix package),
// loaded once per process and only read after that, from any thread.
namespace brevora::psl {

// The registrable domain of a host ("example.co.uk" for "a.b.example.co.uk", "me.github.io"
// for "x.me.github.io"), or empty when it has none: the host is a public suffix itself, a
// single label, or the list could not be loaded. The host is lower-case ASCII (punycode
// labels as they are) without a trailing dot; an IP address is the caller's to leave out.
std::string registrable_domain(std::string_view host);

}  // namespace brevora::psl
