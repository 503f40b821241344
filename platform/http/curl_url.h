#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Addresses as the HTTP layers over libcurl take them: UTF-8 strings, http and https only.
namespace brevora::curl {

struct HttpUrl {
    bool secure = false;     // https
    std::string host;        // as written; an IPv6 literal keeps its brackets
    std::uint16_t port = 0;  // the scheme's default (80, 443) when the URL names none
    std::string path;        // empty when the URL has none ("http://h" or "http://h?q")
    std::string query;       // "?" included; empty when none. A fragment is dropped.
};

// Percent-encodes (upper-case hex) every byte 0x80 or above and every space, leaving all
// else alone, so raw UTF-8 text in an address goes on the wire as its percent form.
std::string encode_url_bytes(std::string_view utf8);

// Parses an absolute http or https URL; raw UTF-8 and spaces are kept as written in the
// parts (encode_url_bytes makes a URL fit for the wire). Empty for any other
// scheme, for no scheme at all, no host, a port of 0 or anything libcurl rejects.
std::optional<HttpUrl> parse_http_url(std::string_view url);

// "http://host:port/path?query", with the IPv6 brackets added where the host needs them.
// The object name is the path and query; an empty one means "/".
std::string compose_http_url(bool secure, std::string_view host, std::uint16_t port,
                             std::string_view object_name);

// Picks the proxy for a URL from a proxy list in the WinHttp form: entries separated by
// ';' or spaces, each "[scheme=]host[:port]". An entry for the URL's scheme ("http=" or
// "https=") wins over one without a scheme; entries for other schemes are ignored.
// Returns "" when no entry applies (go direct), empty optional for an unusable list.
std::optional<std::string> select_proxy(std::string_view proxy_list, bool secure);

}  // namespace brevora::curl
