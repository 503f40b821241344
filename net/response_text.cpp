#include "net/response_text.h"

#include <cstring>
#include <optional>
#include <span>

#include "net/event_pump.h"
#include "platform/automation/automation_object.h"
#include "platform/automation/com_apartment.h"
#include "platform/charset/codepage.h"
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

// The body's text: its bytes up to the first NUL, seen in place.
std::string_view text_view(const Bytes& body) {
    const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
    return bytes.substr(0, bytes.find('\0'));
}

// Hands `body` to the stream's "Write" in one Variant. Through call() a page would be copied
// once more on its way (into the argument), and copies of fresh memory cost a large part of
// the time of re-decoding it.
void write_bytes(AutomationObject& stream, const Bytes& body) {
    const Variant data(body);
    stream.call_with("Write", std::span<const Variant>(&data, 1));
}

// The whole body decoded from `charset` through the text stream, calling its members in the
// stream's usual order whatever each one answers; nullopt when there is no stream or it
// refuses the charset.
std::optional<Text> redecode(const Bytes& body, const Text& charset) {
    AutomationObject stream;
    if (!stream.create("Adodb.Stream")) {
        return std::nullopt;
    }
    stream.put("Type", Variant(1));  // binary
    stream.put("Mode", Variant(3));  // read and write
    stream.call("Open");
    write_bytes(stream, body);
    stream.put("Position", Variant(0));
    stream.put("Type", Variant(2));  // text
    // A label the stream does not know would read the bytes in its default charset and
    // garble the page; the page's own text is the better answer then.
    const bool known_charset = stream.put("Charset", Variant(charset));
    Text decoded = stream.call_text("ReadText");
    stream.call("Close");
    stream.clear();
    if (!known_charset) {
        return std::nullopt;
    }
    return up_to_nul(std::move(decoded));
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

// The body's own text is made only when it is the answer: copying a large page that is then
// re-decoded cost as much as a tenth of the decoding.
Text decode_response_text(const Bytes& body, RegexObject& regex) {
    const std::string_view text = text_view(body);
    std::optional<Text> decoded;
    const ComScope com;
    if (regex.create(kCharsetPattern, left_part(text, kSniffWindow))) {
        const Text charset = regex.submatch_text(1, 1);
        if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
            decoded = redecode(body, charset);
        }
        pump_pending_events();
    }
    return decoded ? std::move(*decoded) : Text(text);
}

}  // namespace brevora
