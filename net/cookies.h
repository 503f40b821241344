#pragma once

#include <string_view>

#include "net/request_headers.h"
#include "platform/charset/text_types.h"
#include "text/text_primitives.h"

namespace brevora {

// Cookie items "name=value" separated by "; ", with no separator at the end. Items and
// names compare byte for byte; an item ending in "=deleted" marks a cookie the server
// deleted.
using CookieText = Text;

// The bytes of `text` before the first `marker` found at or after `start` (below 1 counts
// as 1), counted from the beginning of the text; empty when the marker is absent. The
// search steps over GBK double-byte characters and folds ASCII letters only.
Text text_before(std::string_view text, std::string_view marker, Position start = 1,
                 bool case_insensitive = false);

// The name-and-value pair of every line whose name is exactly "Set-Cookie" (a line
// starting "Set-Cookie: "), trimmed, in response order, joined by "; ". Other attributes
// are dropped; duplicates stay.
CookieText collect_set_cookies(std::string_view response_headers);

// Merges the cookies of a response into a jar: the received items first, in their order,
// then the old items whose name was not received (nor already kept), leaving out every
// item ending in "=deleted", exact duplicates once. Spaces are deleted from both texts
// first and the space-free texts are stored back; `jar` ends up holding the merged text,
// which is also returned.
CookieText merge_cookies(CookieText& jar, CookieText& received);

// The trimmed text before the item's first '='; the whole item, trimmed, without one.
Text cookie_name(std::string_view item);

// The items of `text` split at `separator`, each exact text kept once at its first place,
// joined by `separator` with none at the end.
Text remove_duplicate_items(std::string_view text, std::string_view separator);

}  // namespace brevora
