#pragma once

#include <string_view>

#include "platform/charset/text_types.h"

namespace brevora {

// Percent-encodes a text for use as a query value. Every byte is written as "%" and two
// upper-case hex digits ("%20" for a space, never "+"), except, with keep_unreserved, the
// ASCII letters, digits, "-" and "." which stay as they are. With as_utf8 the bytes encoded
// are the UTF-8 form of the text (read as GB18030, so characters outside GBK keep their
// identity); an invalid GBK sequence then encodes as U+FFFD ("%EF%BF%BD") and the rest
// follows. Without it the text's own GBK bytes are encoded.
Text url_encode(std::string_view text, bool keep_unreserved = false, bool as_utf8 = false);

}  // namespace brevora
