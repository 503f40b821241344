#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevora::curl {

// The absolute URL that `reference` names when read against the absolute URL `base`
// (reference resolution of RFC 3986: "/x", "x", "../x", "?q", "//host/x" and absolute
// URLs of any scheme), through libcurl's URL parser. Bytes 0x80 and above and spaces in
// either are percent-encoded first. Empty when either cannot be parsed.
std::optional<std::string> resolve_url_reference(std::string_view base, std::string_view reference);

// The scheme of an absolute URL in lower case ("http", "ftp"), empty when it has none.
std::string url_scheme(std::string_view url);

}  // namespace brevora::curl
