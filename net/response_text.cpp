#include "net/response_text.h"

#include <cstring>

#include "net/event_pump.h"
#include "platform/automation_object.h"
#include "platform/codepage.h"
#include "platform/com_apartment.h"
#include "text/text_primitives.h"

namespace brevora {
namespace {

constexpr std::string_view kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
constexpr Position kSniffWindow = 1024;

// Strings crossing the automation layer end at their first NUL, as they do for every
// other Text.
Text up_to_nul(Text text) {
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Re-decodes the whole body from `charset` through the text stream, calling its members
// in the stream's usual order whatever each one answers.
void redecode(const Bytes& body, const Text& charset, Text& text) {
    AutomationObject stream;
    if (!stream.create("Adodb.Stream")) {
        return;
    }
    Variant data;
    data.assign(body);
    stream.put("Type", Variant(1));  // binary
    stream.put("Mode", Variant(3));  // read and write
    stream.call("Open");
    stream.call("Write", data);
    stream.put("Position", Variant(0));
    stream.put("Type", Variant(2));  // text
    // A label the stream does not know would read the bytes in its default charset and
    // garble the page; the page's own text is the better answer then.
    const bool known_charset = stream.put("Charset", Variant(charset));
    Text decoded = stream.call_text("ReadText");
    stream.call("Close");
    stream.clear();
    data.clear();
    if (known_charset) {
        text = up_to_nul(std::move(decoded));
    }
}

}  // namespace

Bytes text_to_utf16(std::string_view text) {
    const std::u16string units = text_to_unicode(text.substr(0, text.find('\0')));
    if (units.empty()) {
        return {};
    }
    Bytes bytes;
    bytes.reserve(units.size() * 2 + 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

Text utf16_to_text(const Bytes& bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == u'\0') {
            break;
        }
        units.push_back(unit);
    }
    return unicode_to_text(units);
}

Text decode_response_text(const Bytes& body, RegexObject& regex) {
    Text text = text_from_bytes(body);
    const ComScope com;
    if (regex.create(kCharsetPattern, left_part(text, kSniffWindow))) {
        const Text charset = regex.submatch_text(1, 1);
        if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
            redecode(body, charset, text);
        }
        pump_pending_events();
    }
    return text;
}

}  // namespace brevora
