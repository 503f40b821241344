#pragma once

#include <string_view>

#include "platform/charset/text_types.h"
#include "text/regex_object.h"

namespace brevora {

// The UTF-16LE form of the text (up to a NUL in it) with a terminating NUL unit; empty
// Bytes for an empty text. Text outside GBK survives, being read as GB18030.
Bytes text_to_utf16(std::string_view text);

// The Text form of the UTF-16LE units in `bytes`, up to the first NUL unit; an odd
// trailing byte is ignored, a lone surrogate becomes U+FFFD.
Text utf16_to_text(const Bytes& bytes);

// A response body as Text: its bytes up to the first NUL, or, when a meta tag in the first
// 1024 bytes of that text declares a charset other than "gbk" and "gb2312" (compared
// exactly), the whole body decoded from that charset by "Adodb.Stream". A charset label
// the stream refuses leaves the text as it was. Runs create and submatch_text on `regex`,
// and lets pending events through once after a sniff that ran.
Text decode_response_text(const Bytes& body, RegexObject& regex);

}  // namespace brevora
