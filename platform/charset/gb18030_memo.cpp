#include "platform/charset/gb18030_memo.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/charset/iconv_converter.h"

namespace brevora::charset {
namespace {

constexpr const char* kTextCharset = "GB18030";
constexpr const char* kCodePointCharset = "WCHAR_T";  // glibc's own form: UCS-4, host order

bool is_surrogate(char32_t point) {
    return point >= 0xD800 && point <= 0xDFFF;
}

// The first GB18030 form in `bytes`, packed, moving `bytes` past it; nullopt when they do not
// start with a whole multi-byte form (a lead byte from 0x81 to 0xFE, four bytes when the
// second is an ASCII digit, two otherwise).
std::optional<std::uint32_t> take_form(std::string_view& bytes) {
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    const auto lead = static_cast<Byte>(bytes[0]);
    const std::size_t size = static_cast<Byte>(bytes[1]) - 0x30u <= 9u ? 4 : 2;
    if (lead < 0x81 || lead > 0xFE || bytes.size() < size) {
        return std::nullopt;
    }
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < size; ++i) {
        packed |= std::uint32_t{static_cast<Byte>(bytes[i])} << (8 * i);
    }
    bytes.remove_prefix(size);
    return packed;
}

// Splits iconv's output for `points` into one form per point; nullopt unless it splits
// exactly so.
std::optional<std::vector<std::uint32_t>> split_forms(std::string_view output, std::size_t points) {
    std::vector<std::uint32_t> forms;
    forms.reserve(points);
    for (std::size_t i = 0; i < points; ++i) {
        const auto form = take_form(output);
        if (!form) {
            return std::nullopt;
        }
        forms.push_back(*form);
    }
    if (!output.empty()) {
        return std::nullopt;
    }
    return forms;
}

}  // namespace

const EncodingTable& EncodingTable::get() {
    static const EncodingTable table;
    return table;
}

// Every character at once in one conversion (a few milliseconds for each alone). iconv stops
// at a character it has no form for; that one keeps kNoForm and the conversion goes on after
// it. Output that does not split into one form per character converted leaves those
// characters at kNoForm too: the caller then converts with iconv itself.
EncodingTable::EncodingTable() {
    forms_.fill(kNoForm);
    IconvConverter converter(kTextCharset, kCodePointCharset);
    if (!converter.valid()) {
        return;
    }
    std::vector<wchar_t> points;
    for (char32_t point = 0x80; point < 0x10000; ++point) {
        if (!is_surrogate(point)) {
            points.push_back(static_cast<wchar_t>(point));
        }
    }
    std::vector<char> output(points.size() * 4);  // no form is longer
    std::string_view in(reinterpret_cast<const char*>(points.data()),
                        points.size() * sizeof(wchar_t));
    const wchar_t* next = points.data();  // the first point not yet answered
    while (!in.empty()) {
        char* out = output.data();
        std::size_t room = output.size();
        const std::size_t before = in.size();
        const IconvConverter::Stop stop = converter.step(in, out, room);
        const std::size_t converted = (before - in.size()) / sizeof(wchar_t);
        const auto forms = split_forms(
            std::string_view(output.data(), static_cast<std::size_t>(out - output.data())),
            converted);
        for (std::size_t i = 0; forms && i < converted; ++i) {
            forms_[static_cast<std::size_t>(next[i])] = (*forms)[i];
        }
        next += converted;
        if (stop != IconvConverter::Stop::invalid) {
            return;
        }
        ++next;  // iconv has no form for this one
        in.remove_prefix(sizeof(wchar_t));
        converter.reset();
    }
}

const DecodingTable& DecodingTable::get() {
    static const DecodingTable table;
    return table;
}

// A lead byte's pairs in one conversion each: iconv stops at a pair whose lead byte it
// refuses, which is marked kInvalid, and goes on after the pair. Output that is not one
// character per pair ends the lead byte's conversion and leaves the pairs from there on at
// kOther.
DecodingTable::DecodingTable() {
    IconvConverter converter(kCodePointCharset, kTextCharset);
    if (!converter.valid()) {
        return;
    }
    std::vector<Byte> seconds;
    for (int second = 0; second < 256; ++second) {
        if (second < '0' || second > '9') {
            seconds.push_back(static_cast<Byte>(second));
        }
    }
    std::vector<char> pairs(seconds.size() * 2);
    std::vector<wchar_t> decoded(seconds.size());
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            pairs[2 * i] = static_cast<char>(lead);
            pairs[2 * i + 1] = static_cast<char>(seconds[i]);
        }
        converter.reset();
        std::string_view in(pairs.data(), pairs.size());
        std::size_t next = 0;  // the first pair not yet answered
        while (next < seconds.size()) {
            char* out = reinterpret_cast<char*>(decoded.data());
            std::size_t room = decoded.size() * sizeof(wchar_t);
            const std::size_t before = in.size();
            const IconvConverter::Stop stop = converter.step(in, out, room);
            const std::size_t consumed = before - in.size();
            const std::size_t produced =
                static_cast<std::size_t>(out - reinterpret_cast<char*>(decoded.data())) /
                sizeof(wchar_t);
            if (consumed != produced * 2) {
                break;
            }
            for (std::size_t i = 0; i < produced; ++i) {
                const auto point = static_cast<char32_t>(decoded[i]);
                pairs_[index(static_cast<Byte>(lead), seconds[next + i])] =
                    point > 0 && point < 0xFFFF && !is_surrogate(point)
                        ? static_cast<std::uint16_t>(point)
                        : kOther;
            }
            next += produced;
            if (stop != IconvConverter::Stop::invalid) {
                break;
            }
            pairs_[index(static_cast<Byte>(lead), seconds[next])] = kInvalid;
            ++next;
            in.remove_prefix(2);
            converter.reset();
        }
    }

    for (const Byte lone : {Byte{0x80}, Byte{0xFF}}) {
        converter.reset();
        const char bytes[2] = {static_cast<char>(lone), 'a'};
        std::string_view in(bytes, 2);
        wchar_t point = 0;
        char* out = reinterpret_cast<char*>(&point);
        std::size_t room = sizeof point;
        const bool refused =
            converter.step(in, out, room) == IconvConverter::Stop::invalid && in.size() == 2;
        (lone == 0x80 ? refused_0x80_ : refused_0xFF_) = refused;
    }
}

}  // namespace brevora::charset
