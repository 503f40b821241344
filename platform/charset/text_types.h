#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// A string of bytes in the program's narrow code page (GBK). Empty and absent are the same.
// Positions into a Text are 1-based byte positions; a GBK character is two bytes, the first
// of them 0x80 or above.
using Text = std::string;

// A counted byte array, such as a response body. Empty and absent are the same.
using Bytes = std::vector<std::uint8_t>;

// The bytes up to, not including, the first zero byte.
Text text_from_bytes(const Bytes& bytes);

// The bytes of the text, without a terminator.
Bytes bytes_from_text(std::string_view text);

}  // namespace brevora
