#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/charset/text_types.h"

// Text (read and written as GB18030) to and from Unicode through tables of iconv's answers
// for single characters (gb18030_memo.h), filled once per process. The program converts the
// same few thousand characters over and over (a page's Chinese text, its sniff window):
// iconv spends 20 to 40 instructions a character in its generic loops, where a table look-up
// costs a few. ASCII, which reads the same in all these forms, is copied; what the tables do
// not hold (a four-byte sequence, a character beyond U+FFFF, a byte that starts no sequence)
// goes to iconv a sequence at a time.
//
// Each gives exactly what the plain iconv conversion gives, or nullopt where it leaves the
// answer to that conversion. fuzz/code_points.cpp and tests/platform/charset hold both to
// that.
namespace brevora::charset {

// The text as UTF-16, each invalid or truncated sequence becoming one U+FFFD and decoding
// going on after its first byte.
std::optional<std::u16string> unicode_of_text(std::string_view text);

// UTF-16 as Text; nullopt for a surrogate or a character without a Text form.
std::optional<Text> text_of_unicode(std::u16string_view text);

// UTF-8 as Text; nullopt unless it is valid UTF-8 throughout (no overlong form, surrogate,
// value beyond U+10FFFF or cut-off sequence) and every character has a Text form.
std::optional<Text> text_of_utf8(std::string_view utf8);

}  // namespace brevora::charset
