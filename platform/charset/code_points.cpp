#include "platform/charset/code_points.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/charset/gb18030_memo.h"
#include "platform/charset/iconv_converter.h"

namespace brevora::charset {
namespace {

constexpr const char* kTextCharset = "GB18030";
constexpr const char* kCodePointCharset = "WCHAR_T";  // glibc's own form: UCS-4, host order
constexpr char16_t kReplacement = 0xFFFD;

// Long input is converted a slice at a time into a buffer the thread keeps, then appended:
// a string sized for the longest output was zero-filled first, only to be overwritten and
// cut.
constexpr std::size_t kSlice = 16 << 10;
// The most a slice's output can take: four bytes of Text a UTF-16 unit (U+0080 has a
// four-byte form), two a UTF-8 byte, one UTF-16 unit a Text byte.
constexpr std::size_t kMostTextPerUnit = 4;

bool is_surrogate(char32_t point) {
    return point >= 0xD800 && point <= 0xDFFF;
}

bool is_digit(Byte byte) {
    return byte - 0x30u <= 9u;
}

// The index of the first unit of a word whose masked bits are not all zero, counting from
// the unit at the lowest address; `high` is not zero.
std::size_t first_set_unit(std::uint64_t high, int unit_bits) {
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(high)
                                                                : std::countl_zero(high);
    return static_cast<std::size_t>(bits / unit_bits);
}

// How many of the eight units from `p` on are ASCII before the first that is not.
std::size_t ascii_prefix(const Byte* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    const std::uint64_t high = word & 0x8080808080808080;
    return high == 0 ? 8 : first_set_unit(high, 8);
}

std::size_t ascii_prefix(const char16_t* p) {
    std::uint64_t words[2] = {};
    std::memcpy(words, p, 16);
    const std::uint64_t high[2] = {words[0] & 0xFF80FF80FF80FF80, words[1] & 0xFF80FF80FF80FF80};
    if (high[0] != 0) {
        return first_set_unit(high[0], 16);
    }
    return high[1] == 0 ? 8 : 4 + first_set_unit(high[1], 16);
}

// Copies the run of ASCII units at `p`, eight at most, to `out` and moves both past it; the
// unit at `p` is ASCII. Where eight units remain before `end`, all eight are copied and
// those past the run are overwritten next: a branch on the run's length mispredicts on real
// text, and cost a 1 MiB page a sixth of its conversion. The eight stand for eight input
// units before `end`, and every buffer this writes to holds at least one output unit for
// each input unit, so they stay within the room the input needs.
template <class Unit, class Out>
void copy_ascii(const Unit*& p, const Unit* end, Out*& out) {
    if (end - p < 8) {
        *out++ = static_cast<Out>(*p++);
        return;
    }
    std::copy(p, p + 8, out);
    const std::size_t run = ascii_prefix(p);
    p += run;
    out += run;
}

// Appends a code point as UTF-16; false for a surrogate or a value beyond Unicode.
bool put_unicode(char32_t point, char16_t*& out) {
    if (point < 0x10000 && !is_surrogate(point)) {
        *out++ = static_cast<char16_t>(point);
        return true;
    }
    if (point >= 0x10000 && point <= 0x10FFFF) {
        point -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (point >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        return true;
    }
    return false;
}

// Decodes the one sequence at `p` through iconv, as the plain conversion of the whole text
// does at that place (no GB18030 sequence is longer than four bytes, so iconv decides the
// same on those): its units go to `out`, an invalid sequence becomes U+FFFD and takes its
// first byte, one cut off by the end of the text becomes U+FFFD and takes the rest. The
// bytes taken, or 0 when iconv answered anything else.
std::size_t decode_one(const Byte* p, const Byte* end, char16_t*& out) {
    thread_local IconvConverter converter(kCodePointCharset, kTextCharset);
    if (!converter.valid()) {
        return 0;
    }
    converter.reset();
    const auto left = static_cast<std::size_t>(end - p);
    std::string_view in(reinterpret_cast<const char*>(p), std::min<std::size_t>(left, 4));
    wchar_t point = 0;
    char* point_end = reinterpret_cast<char*>(&point);
    std::size_t room = sizeof point;
    const IconvConverter::Stop stop = converter.step(in, point_end, room);
    if (room == 0) {
        return put_unicode(static_cast<char32_t>(point), out)
                   ? std::min<std::size_t>(left, 4) - in.size()
                   : 0;
    }
    if (stop == IconvConverter::Stop::invalid) {
        *out++ = kReplacement;
        return 1;
    }
    if (stop == IconvConverter::Stop::truncated && left <= 4) {
        *out++ = kReplacement;
        return left;
    }
    return 0;
}

// The form of a character beyond U+FFFF, which the encoding table does not hold, from iconv
// for that character alone (such characters are rare in a page); kNoForm when iconv gives
// none or no single four-byte form.
std::uint32_t form_beyond_table(char32_t point) {
    thread_local IconvConverter converter(kTextCharset, kCodePointCharset);
    if (!converter.valid()) {
        return EncodingTable::kNoForm;
    }
    converter.reset();
    const auto wide = static_cast<wchar_t>(point);
    std::string_view in(reinterpret_cast<const char*>(&wide), sizeof wide);
    char bytes[8];
    char* out = bytes;
    std::size_t room = sizeof bytes;
    if (converter.step(in, out, room) != IconvConverter::Stop::done || out - bytes != 4 ||
        static_cast<Byte>(bytes[0]) < 0x81 || !is_digit(static_cast<Byte>(bytes[1]))) {
        return EncodingTable::kNoForm;
    }
    std::uint32_t packed = 0;
    for (int i = 0; i < 4; ++i) {
        packed |= std::uint32_t{static_cast<Byte>(bytes[i])} << (8 * i);
    }
    return packed;
}

// Appends the two or four bytes of a packed form.
void put_form(std::uint32_t form, char*& out) {
    out[0] = static_cast<char>(form);
    out[1] = static_cast<char>(form >> 8);
    if (form <= 0xFFFF) {
        out += 2;
        return;
    }
    out[2] = static_cast<char>(form >> 16);
    out[3] = static_cast<char>(form >> 24);
    out += 4;
}

// The code point of the valid UTF-8 sequence of a non-ASCII character at `p`, moving `p`
// past it; 0 for an invalid or cut-off sequence (U+0000 is no such character).
char32_t next_utf8_point(const Byte*& p, const Byte* end) {
    const Byte lead = p[0];
    const auto left = static_cast<std::size_t>(end - p);
    const auto continuation = [](Byte b) { return (b & 0xC0) == 0x80; };
    if ((lead & 0xF0) == 0xE0) {  // nearly every Chinese character
        if (left < 3) {
            return 0;
        }
        // Both trail bytes checked and their bits taken at once.
        const std::uint32_t trail = std::uint32_t{p[1]} << 8 | p[2];
        const char32_t point = char32_t{lead & 0x0Fu} << 12 | (trail >> 2 & 0xFC0) | (trail & 0x3F);
        if ((trail & 0xC0C0) != 0x8080 || point < 0x800 || is_surrogate(point)) {
            return 0;
        }
        p += 3;
        return point;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (left < 2 || !continuation(p[1])) {
            return 0;
        }
        const char32_t point = (char32_t{lead & 0x1Fu} << 6) | char32_t{p[1] & 0x3Fu};
        p += 2;
        return point;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) {
            return 0;
        }
        const char32_t point = (char32_t{lead & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
                               (char32_t{p[2] & 0x3Fu} << 6) | char32_t{p[3] & 0x3Fu};
        p += 4;
        return point >= 0x10000 && point <= 0x10FFFF ? point : 0;
    }
    return 0;
}

char32_t next_utf16_point(const char16_t*& p, const char16_t*) {
    const char16_t unit = *p++;
    return is_surrogate(unit) ? 0 : unit;
}

// Writes the Text form of [p, end) at `out`, moving `out` past it: ASCII as it is, every
// other character in the form iconv gives it. `next_point` reads the character at `p`,
// moves past it and returns its code point, or 0 when it is none this converts. False for
// such a unit and for a character without a form.
template <class Unit, class NextPoint>
bool encode(const Unit* p, const Unit* const end, char*& out, NextPoint next_point) {
    const EncodingTable& table = EncodingTable::get();
    char* o = out;  // a local copy: writes through a char pointer could alias `out`
    while (p < end) {
        if (*p < 0x80) {
            copy_ascii(p, end, o);
            continue;
        }
        const char32_t point = next_point(p, end);
        if (point == 0) {
            return false;
        }
        const std::uint32_t form = point < 0x10000 ? table.form(point) : form_beyond_table(point);
        if (form == EncodingTable::kNoForm) {
            return false;
        }
        put_form(form, o);
    }
    out = o;
    return true;
}

// The Text form of the `size` units from `units` on, converted a slice at a time;
// `starts_character` tells whether a slice may end before a unit, which must not be inside a
// valid sequence.
template <class Unit, class NextPoint, class StartsCharacter>
std::optional<Text> encode_slices(const Unit* units, std::size_t size, NextPoint next_point,
                                  StartsCharacter starts_character) {
    thread_local const std::unique_ptr<char[]> buffer(new char[kSlice * kMostTextPerUnit]);
    Text out;
    out.reserve(size * sizeof(Unit));
    for (std::size_t at = 0; at < size;) {
        std::size_t cut = std::min(size, at + kSlice);
        while (cut < size && cut > at && !starts_character(units[cut])) {
            --cut;
        }
        if (cut == at) {
            return std::nullopt;
        }
        char* o = buffer.get();
        if (!encode(units + at, units + cut, o, next_point)) {
            return std::nullopt;
        }
        assert(o <= buffer.get() + kSlice * kMostTextPerUnit);
        out.append(buffer.get(), static_cast<std::size_t>(o - buffer.get()));
        at = cut;
    }
    return out;
}

}  // namespace

std::optional<std::u16string> unicode_of_text(std::string_view text) {
    // A sequence started inside a slice may run up to three bytes past it, the ASCII copy
    // never past it, and no byte gives more than one unit.
    thread_local const std::unique_ptr<char16_t[]> decoded(new char16_t[kSlice + 3]);
    const DecodingTable& table = DecodingTable::get();
    std::u16string out;
    const auto* p = reinterpret_cast<const Byte*>(text.data());
    const Byte* const end = p + text.size();
    while (p < end) {
        const Byte* const slice_end = p + std::min(kSlice, static_cast<std::size_t>(end - p));
        char16_t* o = decoded.get();
        while (p < slice_end) {
            const Byte byte = *p;
            if (byte < 0x80) {
                copy_ascii(p, slice_end, o);
                continue;
            }
            if (byte >= 0x81 && byte <= 0xFE && end - p >= 2 && !is_digit(p[1])) {
                const std::uint16_t entry = table.pair(byte, p[1]);
                if (entry == DecodingTable::kInvalid) {
                    *o++ = kReplacement;
                    ++p;
                    continue;
                }
                if (entry != DecodingTable::kOther) {
                    *o++ = static_cast<char16_t>(entry);
                    p += 2;
                    continue;
                }
            }
            if ((byte == 0x80 || byte == 0xFF) && table.refused_alone(byte)) {
                *o++ = kReplacement;
                ++p;
                continue;
            }
            const std::size_t taken = decode_one(p, end, o);
            if (taken == 0) {
                return std::nullopt;
            }
            p += taken;
        }
        assert(o <= decoded.get() + kSlice + 3);
        out.append(decoded.get(), static_cast<std::size_t>(o - decoded.get()));
    }
    return out;
}

std::optional<Text> text_of_unicode(std::u16string_view text) {
    return encode_slices(
        text.data(), text.size(),
        [](const char16_t*& p, const char16_t* end) { return next_utf16_point(p, end); },
        [](char16_t) { return true; });
}

std::optional<Text> text_of_utf8(std::string_view utf8) {
    return encode_slices(
        reinterpret_cast<const Byte*>(utf8.data()), utf8.size(),
        [](const Byte*& p, const Byte* end) { return next_utf8_point(p, end); },
        [](Byte byte) { return (byte & 0xC0) != 0x80; });
}

}  // namespace brevora::charset
