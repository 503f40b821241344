#pragma once

#include <optional>
#include <string>
#include <string_view>

// The reader of the address a page gives as its own, from untrusted text it only reads.
namespace brevora {

// The href of the first <link rel="canonical" href="..."> of a page ("canonical" one of the
// rel words), or failing that the content of the first <meta property="og:url"
// content="...">, character references undone and surrounding blanks taken off; as written,
// not yet made absolute. Names and values of the attributes are matched without ASCII case;
// comments are skipped. Reading ends at </head> or <body> (a canonical link in the body is
// not taken) and after the first kPageBytesRead of the page. Empty when the page names none,
// or names it empty.
std::optional<std::string> canonical_link(std::string_view html);

}  // namespace brevora
