// Response bodies decoded by the charset their meta tag declares. Input: a charset byte
// (an index into kLabels; past its end the label is the first field), then "label\0body".
// The body is prefixed with a meta tag naming the label.
#include <array>
#include <string>

#include "fuzz/fuzz_input.h"
#include "net/response_text.h"
#include "platform/charset/codepage.h"
#include "text/regex_object.h"

namespace {

using brevora::Bytes;
using brevora::Text;
using brevora::fuzz::check;

constexpr std::array<std::string_view, 14> kLabels = {
    "utf-8",  "big5",         "shift_jis", "euc-kr", "iso-8859-1",  "utf-16le", "utf-16be",
    "koi8-r", "windows-1251", "gb18030",   "gbk",    "iso-2022-jp", "utf-16",   "x-no-such"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.byte();
    const std::string_view field = input.field();
    const std::string_view label = choice < kLabels.size() ? kLabels[choice] : field;
    const std::string_view rest = input.rest();

    const std::string page = "<meta charset=\"" + std::string(label) + "\">" + std::string(rest);
    const Bytes body(page.begin(), page.end());
    brevora::RegexObject regex;
    const Text text = brevora::decode_response_text(body, regex);
    check(text.find('\0') == Text::npos, "the text ends at its first NUL");
    if (label == "gbk") {
        check(text == brevora::text_from_bytes(body), "a GBK page is its own text");
    }

    // The bare body too, which declares nothing unless it holds its own tag.
    brevora::decode_response_text(Bytes(rest.begin(), rest.end()), regex);

    const Bytes utf16 = brevora::text_to_utf16(rest);
    check(utf16.size() % 2 == 0, "whole UTF-16 units");
    check(brevora::utf16_to_text(utf16) ==
              brevora::unicode_to_text(brevora::text_to_unicode(rest.substr(0, rest.find('\0')))),
          "UTF-16 bytes come back as the text read as GB18030");
    brevora::utf16_to_text(Bytes(rest.begin(), rest.end()));
    return 0;
}
