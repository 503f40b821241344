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
    Text out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keep_unreserved && is_unreserved(byte)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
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
