// The code-page conversions over arbitrary bytes. Input: a charset byte (an index into
// kCharsets for decode_charset), then the bytes, read both as Text and as UTF-16LE units.
#include <array>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/charset/codepage.h"

namespace {

using brevora::fuzz::check;

constexpr std::array<const char*, 10> kCharsets = {
    "UTF-8",        "BIG5-HKSCS", "WINDOWS-31J", "ISO-2022-JP", "WINDOWS-949",
    "WINDOWS-1252", "UTF-16BE",   "GB18030",     "KOI8-R",      "NO-SUCH-CHARSET"};

constexpr char16_t kReplacement = u'\uFFFD';

bool is_high(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// glibc's GB18030 table leaves 24 private-use code points between these two without a
// form (the characters GB18030-2005 moved out of the private-use area).
bool lacks_gb18030_form(char16_t unit) {
    return unit >= 0xE78D && unit <= 0xE864;
}

// The bytes as UTF-16LE units (an odd last byte dropped), with each lone surrogate
// replaced, so the result is valid UTF-16.
std::u16string valid_utf16(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (is_high(units[i]) && i + 1 < units.size() && is_low(units[i + 1])) {
            ++i;
        } else if (is_high(units[i]) || is_low(units[i])) {
            units[i] = kReplacement;
        }
    }
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    const char* charset = kCharsets[input.byte() % kCharsets.size()];
    const std::string_view bytes = input.rest();

    // Any bytes, read as Text.
    const std::u16string unicode = brevora::text_to_unicode(bytes);
    if (unicode.find(kReplacement) == std::u16string::npos) {
        check(brevora::unicode_to_text(unicode) == bytes, "valid Text survives a round trip");
    }
    const std::string utf8 = brevora::text_to_utf8(bytes);
    check(brevora::utf8_to_text(utf8) == brevora::unicode_to_text(unicode),
          "Text through UTF-8 and through UTF-16 agree");

    // Any bytes, read as UTF-8.
    const brevora::Text from_utf8 = brevora::utf8_to_text(bytes);
    std::u16string decoded;
    check(brevora::decode_charset(bytes, "UTF-8", decoded), "iconv knows UTF-8");
    if (decoded.find(kReplacement) == std::u16string::npos) {
        check(brevora::text_to_utf8(from_utf8) == bytes, "valid UTF-8 survives a round trip");
    }

    // Valid UTF-16 built from the bytes.
    const std::u16string units = valid_utf16(bytes);
    const std::u16string back = brevora::text_to_unicode(brevora::unicode_to_text(units));
    check(back.size() == units.size(), "valid UTF-16 keeps its length through Text");
    for (std::size_t i = 0; i < units.size(); ++i) {
        check(back[i] == units[i] || (back[i] == kReplacement && lacks_gb18030_form(units[i])),
              "valid UTF-16 survives a round trip through Text");
    }
    // Raw units, lone surrogates and all.
    std::u16string raw(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    brevora::unicode_to_text(raw);

    std::u16string out = u"untouched";
    if (!brevora::decode_charset(bytes, charset, out)) {
        check(out == u"untouched", "an unknown charset leaves the output alone");
    }
    return 0;
}
