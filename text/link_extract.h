#pragma once

#include <string_view>
#include <vector>

// Cutting web addresses out of free text (a post, a mail, a chat line).
namespace brevora {

// Every http:// or https:// address in `text` (the scheme in any ASCII case, not glued to a
// preceding letter or digit), in order, as parts of `text`, cut the way people write them:
// - an address ends at a blank, a control character (C0, DEL, C1), < > " `, a typographic
//   space or quote (U+00A0, U+2000..U+200A, U+202F, U+205F, U+3000, U+2018, U+2019,
//   U+201C, U+201D, U+00AB, U+00BB), a zero-width or bidirectional mark or a line or
//   paragraph separator (U+200B..U+200F, U+2028..U+202E, U+2066..U+2069), or a full-width
//   stop, comma or closing parenthesis (U+3002, U+FF0C, U+FF09);
// - one opened by a quote (' " `) ends at the same quote;
// - a ")", "]" or "}" that closes nothing opened inside the address ends it, so that
//   "(see http://a.b/c)" and Markdown's "[t](http://x/y)" give the address alone while
//   "https://en.wikipedia.org/wiki/Foo_(bar)" keeps its parentheses;
// - trailing . , ; : ! ? ' * are left out, as is anything that leaves no host.
// Bytes that are not ASCII are kept as they are (an address may hold UTF-8).
std::vector<std::string_view> extract_links(std::string_view text);

}  // namespace brevora
