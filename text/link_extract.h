#pragma once

#include <string_view>
#include <vector>

// Cutting web addresses out of free text (a post, a mail, a chat line).
namespace brevora {

// Every http:// or https:// address in `text` (the scheme in any ASCII case, not glued to a
// preceding letter or digit), in order, as parts of `text`, cut the way people write them:
// - an address ends at a blank, a control character (C0, DEL, C1), < > " `, or a
//   character beyond ASCII that stands between words (icu::stands_between_words): a
//   typographic space, a zero-width or bidirectional mark, a line or paragraph separator,
//   an opening or closing bracket or quote of any script (“ ” « » 「 」 『 』 【 】 《 》
//   〈 〉 （ ）), or a clause or sentence mark (、 。 ， ！ ？ ： ； …), none of which is
//   part of the address: so "「https://a.b/c」" gives the address alone, and
//   "https://a.b/1、https://a.b/2" two;
// - one opened by a quote (' " `) ends at the same quote;
// - a ")", "]" or "}" that closes nothing opened inside the address ends it, so that
//   "(see http://a.b/c)" and Markdown's "[t](http://x/y)" give the address alone while
//   "https://en.wikipedia.org/wiki/Foo_(bar)" keeps its parentheses;
// - trailing . , ; : ! ? ' * are left out, as is anything that leaves no host.
// Other characters beyond ASCII are kept (an address may hold UTF-8: /wiki/中文), and so
// are bytes that are no UTF-8.
std::vector<std::string_view> extract_links(std::string_view text);

}  // namespace brevora
