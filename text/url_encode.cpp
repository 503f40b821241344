#include "text/url_encode.h"

#include <string>

#include "platform/charset/codepage.h"

namespace brevora {
namespace {

// Not isalnum(): its answer depends on the locale.
bool is_unreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.';
}

Text percent_encode(std::string_view bytes, bool keep_unreserved) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Written through a pointer into room for the longest result: appending a byte at a
    // time checked the capacity for every one and took most of the encoding's time.
    Text out(bytes.size() * 3, '\0');
    char* o = out.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keep_unreserved && is_unreserved(byte)) {
            *o++ = c;
        } else {
            o[0] = '%';
            o[1] = kHex[byte >> 4];
            o[2] = kHex[byte & 0x0F];
            o += 3;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

}  // namespace

Text url_encode(std::string_view text, bool keep_unreserved, bool as_utf8) {
    if (text.empty()) {
        return {};
    }
    if (as_utf8) {
        return percent_encode(text_to_utf8(text), keep_unreserved);
    }
    return percent_encode(text, keep_unreserved);
}

}  // namespace brevora
