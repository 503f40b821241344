/*
 * Turns a response head's bytes into UTF-16 text, and gives the head without its status line.
 */
#include "platform/http/header_text.h"

#include "platform/charset/ascii.h"
#include "platform/charset/codepage.h"
#include "platform/charset/unicode.h"

namespace brevora::curl {

std::u16string decode_header_text(std::string_view head) {
    // Nearly every head is ASCII, which decodes the same either way: no decoder per line.
    if (is_ascii(head)) {
        return std::u16string(head.begin(), head.end());
    }
    std::u16string text;
    while (!head.empty()) {
        const std::size_t end = head.find('\n');
        const std::string_view line =
            end == std::string_view::npos ? head : head.substr(0, end + 1);
        head.remove_prefix(line.size());

        if (const auto decoded = strict_utf8_to_unicode(line, ByteOrderMark::drop)) {
            text += *decoded;
        } else {
            text += text_to_unicode(line);
        }
    }
    return text;
}

std::string_view header_lines(std::string_view head) {
    const std::size_t end = head.find('\n');
    // A head of one line, with no '\n', gives no header lines.
    return end == std::string_view::npos ? std::string_view{} : head.substr(end + 1);
}

}  // namespace brevora::curl
