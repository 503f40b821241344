#pragma once

#include <string_view>

#include "net/cookies.h"
#include "net/request_headers.h"

namespace brevora {

// The request header text the exchange sends: the caller's lines, the missing default
// lines, names normalised, a keep-alive Connection line dropped, and the cookie line.
HeaderText session_request_headers(const HeaderText& headers, int method, const CookieText& cookies,
                                   bool add_default_headers, bool normalise_header_names);

// The status code and reason phrase of a raw response head ("200 OK").
Text status_text_of(std::string_view raw_headers);

}  // namespace brevora
