#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-8 and UTF-16, the two Unicode forms that cross the program's edges: libcurl speaks
// UTF-8, automation values carry UTF-16.
namespace brevora {

// UTF-16 as UTF-8 bytes; a lone surrogate becomes "?".
std::string unicode_to_utf8(std::u16string_view text);

// UTF-8 bytes as UTF-16; an invalid sequence becomes U+FFFD.
std::u16string utf8_to_unicode(std::string_view utf8);

enum class ByteOrderMark { keep, drop };

// The bytes as UTF-16 when they are valid UTF-8 throughout, else nullopt, so that the
// caller can decode them some other way. A leading byte-order mark becomes U+FEFF or goes.
std::optional<std::u16string> strict_utf8_to_unicode(std::string_view bytes, ByteOrderMark mark);

}  // namespace brevora
