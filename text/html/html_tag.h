#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What the page readers (meta refresh, canonical link) take from a tag of an untrusted page.
// They only read: nothing here builds or checks markup.
namespace brevora {

// How much of a page the readers look at: what they look for (a meta refresh, a script
// relocation, a canonical link) stands in its first bytes, and a page is untrusted text of
// any length.
inline constexpr std::size_t kPageBytesRead = 64 * 1024;

struct TagAttribute {
    std::string_view name;   // as written; compare without ASCII case
    std::string_view value;  // quotes taken off, character references still in it
};

// Reads the attributes of a tag from just after its name up to its ">", moving `html` past
// it. A value runs to its closing quote, or unquoted up to a blank or ">".
std::vector<TagAttribute> read_tag_attributes(std::string_view& html);

// An attribute's value as a browser reads it, its character references undone: every
// numeric one (&#038; &#x26; &#233;, the ";" optional, U+FFFD for zero, a surrogate or a
// value beyond Unicode, Windows-1252's characters for 0x80..0x9F), and the named ones pages
// use (&amp; &quot; &lt; &gt; &nbsp; &apos; &sol; &colon; &quest; &equals; &eacute; ...),
// the legacy &amp &lt &gt &quot &nbsp &copy &reg also without ";" unless a letter, digit
// or "=" follows ("?a=1&copy=2" stays). Others stay as written; the result is UTF-8. Never
// for a <script> element's text, which is raw.
std::string undo_character_references(std::string_view text);

// Whether `html` starts with the tag name `name` (ASCII case ignored) followed by a blank,
// "/" or ">": "meta" matches "META " but not "metadata".
bool starts_with_tag_name(std::string_view html, std::string_view name);

}  // namespace brevora
