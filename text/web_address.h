#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/address_parts.h"

// The one reading of an address the command line makes, as browsers read it (the WHATWG
// URL Standard's basic parser): what is requested, printed, stored and judged is what this
// gives. Pure and locale-free; hosts go through IDNA (UTS #46) with the flags browsers use.
namespace brevora {

enum class HostKind { domain, ipv4, ipv6 };

// An address that has been read. For the schemes read in full (http, https, and ws, wss
// and ftp, which share their rules) every field is the serialised one; for any other
// scheme only `scheme` and `href` are set, so that the address can be refused by name.
struct WebAddress {
    std::string scheme;  // lower-case, without ":"
    bool read_in_full = false;
    std::string username;  // percent-encoded as serialised
    std::string password;
    bool at_sign = false;  // the authority was written with an "@", credentials or none
    std::string host;      // ASCII: a domain lower-cased and punycoded, dotted IPv4,
                           // bracketed compressed IPv6
    HostKind host_kind = HostKind::domain;
    // How the host was spelt when it is an IP address ("0x7f.1" is hex): what the link
    // signals call its spelling. None for a domain.
    IpSpelling ip_spelling = IpSpelling::none;
    bool host_percent_encoded = false;    // the host was written with a "%"
    std::string port;                     // digits; empty for none or the scheme's default
    std::string path;                     // "/..." (never empty when read in full)
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"
    std::string href;                     // the whole serialisation

    bool is_http() const { return scheme == "http" || scheme == "https"; }
    // The href without its fragment: exactly what a request asks for.
    std::string_view request_address() const;
    bool has_credentials() const { return !username.empty() || !password.empty(); }
};

// The address `input` names, read against `base` when given (a relative reference needs
// one; base must be an address read in full). Nothing when the input is no address: the
// Standard's "failure". Bytes that are not valid UTF-8 outside the host are kept as the
// bytes they are, percent-encoded ("\xD6\xD0" gives "%D6%D0"); in the host they fail it.
std::optional<WebAddress> read_web_address(std::string_view input,
                                           const WebAddress* base = nullptr);

}  // namespace brevora
