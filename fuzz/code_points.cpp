// The table-driven conversions between Text and Unicode against iconv's plain conversion of
// the same input: wherever the tables answer, the answer must be iconv's. The bytes are read
// as Text, as UTF-8 and as UTF-16LE units, each with a prefix of up to 255 ASCII bytes or
// units (the first input byte) so that sequences meet the ends of the ASCII runs and of the
// 16 KiB slices at every offset.
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/charset/code_points.h"
#include "platform/charset/iconv_converter.h"

namespace {

using brevora::charset::IconvConverter;
using brevora::fuzz::check;

const std::string kReplacementText = "\x84\x31\xA4\x37";

// The ASCII padding before the input: the first byte's low bits give its length, its top bit
// a length just short of a slice.
std::size_t padding_of(std::uint8_t byte) {
    const std::size_t short_run = byte & 0x7F;
    return byte & 0x80 ? (16 << 10) - short_run : short_run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static IconvConverter to_unicode("UTF-16LE", "GB18030");
    static IconvConverter from_unicode("GB18030", "UTF-16LE");
    static IconvConverter from_utf8("GB18030", "UTF-8");
    static IconvConverter unicode_to_utf8("UTF-8", "UTF-16LE");
    check(
        to_unicode.valid() && from_unicode.valid() && from_utf8.valid() && unicode_to_utf8.valid(),
        "iconv knows GB18030, UTF-16LE and UTF-8");

    brevora::fuzz::FuzzInput input(data, size);
    const std::size_t padding = padding_of(input.byte());
    const std::string_view rest = input.rest();
    const std::string bytes = std::string(padding, 'p') + std::string(rest);

    if (const auto unicode = brevora::charset::unicode_of_text(bytes)) {
        check(*unicode == to_unicode.run<std::u16string>(bytes, 1, "\xFD\xFF"),
              "Text decodes as iconv decodes it");
    }
    const auto utf8_encodes_as_iconv = [&](std::string_view utf8) {
        if (const auto text = brevora::charset::text_of_utf8(utf8)) {
            check(*text == from_utf8.run<std::string>(utf8, 1, kReplacementText),
                  "UTF-8 encodes as iconv encodes it");
        }
    };
    utf8_encodes_as_iconv(bytes);

    std::u16string units(padding, u'p');
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(rest[i]) |
                                              static_cast<unsigned char>(rest[i + 1]) << 8));
    }
    const std::string_view raw(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    if (const auto text = brevora::charset::text_of_unicode(units)) {
        check(*text == from_unicode.run<std::string>(raw, 2, kReplacementText),
              "UTF-16 encodes as iconv encodes it");
    }
    // Random bytes are seldom valid UTF-8; the units give some that is.
    utf8_encodes_as_iconv(unicode_to_utf8.run<std::string>(raw, 2, "\xEF\xBF\xBD"));
    return 0;
}
