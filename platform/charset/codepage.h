#pragma once

#include <string>
#include <string_view>

#include "platform/charset/text_types.h"

namespace brevora {

// Conversions between Text and Unicode. Text is read and written as GB18030, which agrees
// with GBK on every GBK character and also encodes every other Unicode character, so text
// the user typed or pasted survives a round trip even outside GBK.
//
// None of them fails: a byte sequence that is not valid in its encoding becomes U+FFFD
// (and that, written back to Text, its GB18030 form), a lone surrogate likewise. Each
// invalid sequence is replaced once and decoding goes on after it.

std::u16string text_to_unicode(std::string_view text);
Text unicode_to_text(std::u16string_view text);

std::string text_to_utf8(std::string_view text);
Text utf8_to_text(std::string_view utf8);

// Decodes bytes in the named charset (an iconv name such as "UTF-8" or "BIG5").
// Returns false, and leaves `out` alone, when iconv does not know the charset.
bool decode_charset(std::string_view bytes, const char* charset, std::u16string& out);

// The same bytes straight to Text in one conversion, when that gives what decoding them to
// Unicode and converting that to Text would give: only when every sequence is valid in
// `charset` and every character has a Text form. Returns false otherwise (or when iconv
// does not know the charset), and leaves `out` alone; the caller then goes through Unicode,
// where each replacement is made per invalid sequence or per UTF-16 unit.
bool decode_charset_to_text(std::string_view bytes, const char* charset, Text& out);

}  // namespace brevora
