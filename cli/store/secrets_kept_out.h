#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/chain/exchange.h"

namespace brevora::cli {

// What a store keeps in place of a credential's value: the name stays, so that a person
// reading the store sees what was sent, never what would let them send it again.
inline constexpr std::string_view kKeptOut = "<kept out>";

// One header line ("Name: value", no line end) with a credential's value kept out: every
// cookie value of a Cookie line ("Cookie: a=<kept out>; b=<kept out>"), the cookie value
// of a Set-Cookie line (its attributes stay), and the whole value of an Authorization or
// Proxy-Authorization line. Any other line comes back as it is.
std::string header_line_kept_out(std::string_view line);

// A block of header lines, a response head or the lines a request sent (LF or CRLF after
// each), with header_line_kept_out applied to each line; the continuation lines of a
// folded credential go with it.
std::string headers_kept_out(std::string_view block);

// The exchanges of one record as a store keeps them: their headers through
// headers_kept_out, and every cookie value of their cookie states (CookieJar::state:
// one cookie a line, tab separated, the value last) replaced by "<kept out N>", N
// numbering the distinct values within these exchanges, so that two states compare as
// they did (what the chain's loop rule looks at) and no value is kept.
void keep_out_secrets(std::vector<Exchange>& exchanges);

}  // namespace brevora::cli
