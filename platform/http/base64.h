#pragma once

#include "platform/charset/text_types.h"

namespace brevora {

// Standard base64 (RFC 4648 alphabet, '=' padding, no line breaks), through OpenSSL's
// encoder; empty for empty data.
Text base64_encode(const Bytes& data);

}  // namespace brevora
