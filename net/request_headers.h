#pragma once

#include <string_view>

#include "platform/charset/text_types.h"

namespace brevora {

class AutomationObject;

// Header lines "Name: value" separated by "\r\n". The text may begin or end with "\r\n"
// and may hold empty lines; a line's name is everything before its first ':'.
using HeaderText = Text;

// Appends, each behind "\r\n", the request-object client's default lines whose probe
// ("Accept:", "Referer:", "Accept-Language:", "User-Agent:", and "Content-Type:" for a
// POST) occurs nowhere in the text, ASCII case ignored. A probe matches anywhere, so a
// caller's X-Accept line suppresses the default Accept. `method` is an HttpMethod index.
HeaderText add_default_request_headers(std::string_view headers, std::string_view url, int method);

// Drops empty lines and lines without ':', upper-cases the first byte of each name and
// every byte after a '-' in it when that byte is a-z, and joins the lines with "\r\n"
// (none at the end). Nothing else changes: not the rest of the name, the spacing around
// the ':', nor the value.
HeaderText normalise_header_block(std::string_view headers);

// The trimmed bytes before, or after, the first ':' of the line; empty without a ':'.
Text header_line_name(std::string_view line);
Text header_line_value(std::string_view line);

// Hands the lines to the object's "SetRequestHeader". A text without "\r\n" makes exactly
// one call whatever it holds, even when empty. Otherwise empty lines and the exact
// (case-sensitive, trimmed) "Connection" / "keep-alive" pair are skipped. Refusals by the
// object are ignored.
void apply_header_block(AutomationObject& object, std::string_view headers);

}  // namespace brevora
