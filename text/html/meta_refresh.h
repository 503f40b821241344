#pragma once

#include <optional>
#include <string>
#include <string_view>

// Readers of the two ways a page sends its visitor on without a 3xx: the Refresh header
// and the <meta http-equiv="refresh"> element. Both read untrusted text and only read it.
namespace brevora {

// The address in a refresh value such as "0; url=/next", "5;URL='x'" or "0, http://x":
// a delay (digits and dots), then ";" or ",", then the address, optionally behind "url="
// and in quotes. Empty when the value names no address (a plain reload) or has no delay.
std::optional<std::string> refresh_target(std::string_view value);

// The address of the first <meta http-equiv="refresh" content="..."> in a page (names and
// the http-equiv value matched without regard to ASCII case, comments skipped, the common
// character references in the content undone). Empty when the page has none.
std::optional<std::string> meta_refresh_target(std::string_view html);

}  // namespace brevora
