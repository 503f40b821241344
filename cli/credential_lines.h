#pragma once

#include <string_view>

#include "platform/http/curl_transfer.h"

namespace brevora::cli {

// Whether a line of this name carries a credential: Authorization, Cookie or
// Proxy-Authorization (ASCII case ignored).
bool is_credential_line(std::string_view name);

// Whether two absolute http or https addresses share an origin: scheme, host and port (the
// default one counting as named), as the address reader reads them. False when either is
// no address.
bool same_origin(std::string_view a, std::string_view b);

// The user's own lines a request to `url` carries when the input's first request went to
// `start`: all of them on the input's own origin, or when `trusted` (--location-trusted);
// elsewhere the credential lines are left out, as curl leaves them out of a redirect to
// another host: a short link must not hand the user's key to whatever site it names.
curl::HeaderLines lines_for_hop(const curl::HeaderLines& own, std::string_view start,
                                std::string_view url, bool trusted);

}  // namespace brevora::cli
