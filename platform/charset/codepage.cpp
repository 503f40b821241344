/*
 * Converts between Text (GB18030 bytes) and UTF-16 or UTF-8, and decodes pages in other charsets.
 * Each direction tries the cheapest path first: input that is all ASCII is copied unit for unit,
 * then the table-driven conversion runs, and only when that gives nullopt does a per-thread iconv
 * converter run, writing a replacement for bad input. Text to UTF-8 has no table path.
 * decode_charset opens a new converter on each call, and decode_charset_to_text keeps the last one
 * a thread used, keyed by charset name.
 */
#include "platform/charset/codepage.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/charset/ascii.h"
#include "platform/charset/code_points.h"
#include "platform/charset/iconv_converter.h"

namespace brevora {
namespace {

using charset::IconvConverter;

constexpr const char* kTextCharset = "GB18030";
constexpr const char* kUnicodeCharset = "UTF-16LE";
constexpr const char* kUtf8Charset = "UTF-8";

// U+FFFD in UTF-16LE (low byte first), in UTF-8 and in GB18030, each used as the replacement in
// output of that encoding.
constexpr std::string_view kReplacementUtf16{"\xFD\xFF", 2};
constexpr std::string_view kReplacementUtf8{"\xEF\xBF\xBD", 3};
constexpr std::string_view kReplacementGb18030{"\x84\x31\xA4\x37", 4};

// The four fixed directions each keep one converter per thread: opening one costs more than
// converting a short string, and the program converts many short strings.
template <class String = std::string>
String transcode(IconvConverter& converter, std::string_view in, std::size_t unit,
                 std::string_view replacement) {
    // Empty input returns at once without touching iconv. A converter that iconv could not open
    // also gives an empty string rather than replacements.
    if (in.empty() || !converter.valid()) {
        return {};
    }
    // Callers pass 2 only for UTF-16 input handed over as bytes, and 1 otherwise.
    return converter.run<String>(in, unit, replacement);
}

template <class Unit>
std::string_view bytes_of(std::basic_string_view<Unit> text) {
    // The length is given in bytes: three char16_t units give a view of six bytes.
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(Unit)};
}

template <class To, class From>
To copied_ascii(From text) {
    // The output is sized first and then overwritten. The casts keep every value only because
    // callers run this after is_ascii, when each unit is below 0x80.
    To out(text.size(), 0);
    std::transform(text.begin(), text.end(), out.begin(),
                   [](auto unit) { return static_cast<typename To::value_type>(unit); });
    return out;
}

}  // namespace

std::u16string text_to_unicode(std::string_view text) {
    if (is_ascii(text)) {
        return copied_ascii<std::u16string>(text);
    }
    // nullopt means the tables left this input to iconv, for example a surrogate or a sequence
    // they do not cover.
    if (auto unicode = charset::unicode_of_text(text)) {
        return std::move(*unicode);
    }
    // Opened on first use in each thread and kept for every later call there.
    thread_local IconvConverter converter(kUnicodeCharset, kTextCharset);
    return transcode<std::u16string>(converter, text, 1, kReplacementUtf16);
}

Text unicode_to_text(std::u16string_view text) {
    if (is_ascii(text)) {
        return copied_ascii<Text>(text);
    }
    if (auto converted = charset::text_of_unicode(text)) {
        return std::move(*converted);
    }
    thread_local IconvConverter converter(kTextCharset, kUnicodeCharset);
    return transcode(converter, bytes_of(text), 2, kReplacementGb18030);
}

std::string text_to_utf8(std::string_view text) {
    if (is_ascii(text)) {
        // Any non-ASCII text goes straight to iconv, with no table step in this direction.
        return std::string(text);
    }
    thread_local IconvConverter converter(kUtf8Charset, kTextCharset);
    return transcode(converter, text, 1, kReplacementUtf8);
}

Text utf8_to_text(std::string_view utf8) {
    // There is no is_ascii check first: text_of_utf8 already copies ASCII runs itself.
    if (auto converted = charset::text_of_utf8(utf8)) {
        return std::move(*converted);
    }
    thread_local IconvConverter converter(kTextCharset, kUtf8Charset);
    return transcode(converter, utf8, 1, kReplacementGb18030);
}

bool decode_charset(std::string_view bytes, const char* charset, std::u16string& out) {
    // The charset changes from call to call, so a converter is opened each time. An unknown name
    // returns false before `out` is written.
    IconvConverter converter(kUnicodeCharset, charset);
    if (!converter.valid()) {
        return false;
    }
    out = converter.run<std::u16string>(bytes, 1, kReplacementUtf16);
    return true;
}

bool decode_charset_to_text(std::string_view bytes, const char* charset, Text& out) {
    // The name is compared exactly, so "utf-8" in lower case skips this path and goes to iconv.
    if (std::string_view(charset) == kUtf8Charset) {
        if (auto converted = charset::text_of_utf8(bytes)) {
            out = std::move(*converted);
            return true;
        }
    }
    // A page is nearly always in the charset of the page before: keep that one converter.
    thread_local std::string last_charset;
    thread_local std::unique_ptr<IconvConverter> last;
    // Switching to another charset reopens the converter; the names are compared by content, not
    // by pointer.
    if (!last || last_charset != charset) {
        last = std::make_unique<IconvConverter>(kTextCharset, charset);
        last_charset = charset;
    }
    // A converter that failed to open stays cached, so later calls with the same charset return
    // false without trying to open it again.
    if (!last->valid()) {
        return false;
    }
    // Empty input is the one case where `out` is cleared and true is returned without running
    // iconv.
    if (bytes.empty()) {
        out.clear();
        return true;
    }
    return last->run_exact(bytes, out);
}

}  // namespace brevora
