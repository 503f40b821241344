#pragma once

#include <string>
#include <string_view>

namespace brevora {

// The SHA-256 digest of the bytes, as 64 lower-case hexadecimal digits, through OpenSSL's
// EVP interface.
std::string sha256_hex(std::string_view bytes);

}  // namespace brevora
