#include "platform/charset/code_points.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/charset/gb18030_memo.h"
#include "platform/charset/iconv_converter.h"

namespace brevora::charset {
namespace {

constexpr const char* kTextCharset = "GB18030";
constexpr const char* kCodePointCharset = "WCHAR_T";  // glibc's own form: UCS-4, host order
constexpr char16_t kReplacement = 0xFFFD;

// A long input is encoded a slice at a time, so that the room made for its output (four
// bytes a unit at most) is never much larger than the output itself.
constexpr std::size_t kSlice = 16 << 10;

bool is_surrogate(char32_t point) {
    return point >= 0xD800 && point <= 0xDFFF;
}

bool is_digit(Byte byte) {
    return byte - 0x30u <= 9u;
}

// Whether the eight units from `p` on are ASCII.
bool eight_ascii(const Byte* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    return (word & 0x8080808080808080) == 0;
}

bool eight_ascii(const char16_t* p) {
    std::uint64_t words[2] = {};
    std::memcpy(words, p, 16);
    return ((words[0] | words[1]) & 0xFF80FF80FF80FF80) == 0;
}

// How many of the eight bytes from `p` on are ASCII before the first that is not.
std::size_t ascii_prefix(const Byte* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    const std::uint64_t high = word & 0x8080808080808080;
    if (high == 0) {
        return 8;
    }
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(high)
                                                                : std::countl_zero(high);
    return static_cast<std::size_t>(bits) / 8;
}

// Copies the ASCII unit at `p` to `out`, with the seven after it when they are ASCII too,
// and moves both past what was copied.
template <class Unit>
void copy_ascii(const Unit*& p, const Unit* end, char*& out) {
    if (end - p >= 8 && eight_ascii(p)) {
        std::copy(p, p + 8, out);
        p += 8;
        out += 8;
    } else {
        *out++ = static_cast<char>(*p++);
    }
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

// Whether iconv refuses `byte` (0x80 or 0xFF, which start no GB18030 sequence) on its own,
// as one U+FFFD, whatever follows it. Asked once per process: UTF-8 text sniffed as GB18030
// meets these bytes on most pages, and each went to iconv.
bool refused_alone(Byte byte) {
    static const std::array<bool, 2> refused = [] {
        std::array<bool, 2> answers{};
        for (const Byte lone : {Byte{0x80}, Byte{0xFF}}) {
            const Byte bytes[2] = {lone, 'a'};
            char16_t unit = 0;
            char16_t* o = &unit;
            answers[lone == 0xFF ? 1 : 0] =
                decode_one(bytes, bytes + 2, o) == 1 && o == &unit + 1 && unit == kReplacement;
        }
        return answers;
    }();
    return refused[byte == 0xFF ? 1 : 0];
}

// The code point of the valid UTF-8 sequence of a non-ASCII character at `p`, moving `p`
// past it; 0 for an invalid or cut-off sequence (U+0000 is no such character).
char32_t next_utf8_point(const Byte*& p, const Byte* end) {
    const Byte lead = p[0];
    const auto left = static_cast<std::size_t>(end - p);
    const auto continuation = [](Byte b) { return (b & 0xC0) == 0x80; };
    if (lead >= 0xE0 && lead <= 0xEF) {  // nearly every Chinese character
        if (left < 3 || !continuation(p[1]) || !continuation(p[2])) {
            return 0;
        }
        const char32_t point =
            (char32_t{lead & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | char32_t{p[2] & 0x3Fu};
        p += 3;
        return point >= 0x800 && !is_surrogate(point) ? point : 0;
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

// Appends the Text form of [begin, end), at most `max_bytes` bytes a unit: ASCII units as
// they are, every other character as the encoding memo has it, after iconv was asked about
// those it lacked. `next_point` reads the character at `p`, moves past it and returns its
// code point, or 0 when it is none this converts. False for such a unit and for a
// character without a Text form.
template <class Unit, class NextPoint>
bool append_encoded(const Unit* begin, const Unit* end, std::size_t max_bytes, Text& out,
                    NextPoint next_point) {
    const std::size_t old_size = out.size();
    out.resize(old_size + static_cast<std::size_t>(end - begin) * max_bytes + 2);  // write()
    std::vector<wchar_t> unknown;
    for (bool first_round = true;; first_round = false) {
        char* o = out.data() + old_size;
        bool complete = true;
        for (const Unit* p = begin; p < end;) {
            if (*p < 0x80) {
                copy_ascii(p, end, o);
                continue;
            }
            const char32_t point = next_point(p, end);
            if (point == 0) {
                return false;
            }
            std::uint32_t entry = EncodingMemo::find(point);
            if (entry == EncodingMemo::kUnknown) {
                if (first_round) {
                    unknown.push_back(static_cast<wchar_t>(point));
                    complete = false;
                    continue;
                }
                const auto asked = EncodingMemo::ask(point);
                if (!asked) {
                    return false;
                }
                entry = asked->packed;
            }
            if (entry == EncodingMemo::kNoForm) {
                return false;
            }
            if (complete) {
                const Encoded encoded{entry};
                encoded.write(o);
                o += encoded.size();
            }
        }
        if (complete) {
            out.resize(static_cast<std::size_t>(o - out.data()));
            return true;
        }
        EncodingMemo::learn(unknown.data(), unknown.size());
    }
}

// Writes the Text form of the UTF-8 from `in` on at `out` for as long as the encoding memo
// settles it alone (ASCII, and valid sequences of characters whose form it knows), moving
// both past what was written. Stops at the end or at the first sequence it does not settle,
// which append_encoded() then takes on. `out` needs room for two bytes an input byte, and
// two more.
void encode_known_utf8(const Byte*& in, const Byte* const end, char*& out) {
    // Local copies: the writes through a char pointer could otherwise alias them.
    const Byte* p = in;
    char* o = out;
    while (p < end) {
        const Byte lead = *p;
        const auto left = end - p;
        if (lead < 0x80 && left >= 8) {
            // Eight bytes at once; those past the ASCII run are overwritten next.
            std::memcpy(o, p, 8);
            const std::size_t ascii = ascii_prefix(p);
            p += ascii;
            o += ascii;
            continue;
        }
        if (lead < 0x80) {
            *o++ = static_cast<char>(lead);
            ++p;
            continue;
        }
        std::uint32_t entry = EncodingMemo::kUnknown;
        std::size_t length = 0;
        if ((lead & 0xF0) == 0xE0 && left >= 3) {  // nearly every Chinese character
            // Both trail bytes checked and their bits taken at once.
            const std::uint32_t trail = std::uint32_t{p[1]} << 8 | p[2];
            const char32_t point =
                char32_t{lead & 0x0Fu} << 12 | (trail >> 2 & 0xFC0) | (trail & 0x3F);
            if ((trail & 0xC0C0) == 0x8080 && point >= 0x800 && !is_surrogate(point)) {
                entry = EncodingMemo::find(point);
                length = 3;
            }
        } else {
            const Byte* next = p;
            if (const char32_t point = next_utf8_point(next, end)) {
                entry = EncodingMemo::find(point);
                length = static_cast<std::size_t>(next - p);
            }
        }
        if (entry == EncodingMemo::kUnknown || entry == EncodingMemo::kNoForm) {
            break;
        }
        const Encoded encoded{entry};
        encoded.write(o);
        o += encoded.size();
        p += length;
    }
    in = p;
    out = o;
}

}  // namespace

std::optional<std::u16string> unicode_of_text(std::string_view text) {
    // Decoded a segment at a time into a buffer the thread keeps, then copied out: a string
    // sized for the longest output was zero-filled first, only to be overwritten and cut.
    // A sequence may run up to three bytes past its segment, and the ASCII copy writes
    // eight units.
    constexpr std::size_t kSegment = 8 << 10;
    thread_local const std::unique_ptr<char16_t[]> decoded(new char16_t[kSegment + 16]);
    std::u16string out;
    const auto* p = reinterpret_cast<const Byte*>(text.data());
    const Byte* const end = p + text.size();
    while (p < end) {
        const Byte* const segment_end = p + std::min(kSegment, static_cast<std::size_t>(end - p));
        char16_t* o = decoded.get();
        while (p < segment_end) {
            const Byte byte = *p;
            if (byte < 0x80) {
                if (end - p >= 8) {
                    // Eight units at once; those past the ASCII run are overwritten next.
                    std::copy(p, p + 8, o);
                    const std::size_t ascii = ascii_prefix(p);
                    p += ascii;
                    o += ascii;
                } else {
                    *o++ = byte;
                    ++p;
                }
                continue;
            }
            if (byte >= 0x81 && byte <= 0xFE && end - p >= 2 && !is_digit(p[1])) {
                const std::uint32_t entry = PairMemo::find(byte, p[1]);
                if (entry == PairMemo::kInvalid) {
                    *o++ = kReplacement;
                    ++p;
                    continue;
                }
                if (entry != PairMemo::kUnknown && put_unicode(entry, o)) {
                    p += 2;
                    continue;
                }
            }
            if ((byte == 0x80 || byte == 0xFF) && refused_alone(byte)) {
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
        out.append(decoded.get(), static_cast<std::size_t>(o - decoded.get()));
    }
    return out;
}

std::optional<Text> text_of_unicode(std::u16string_view text) {
    Text out;
    out.reserve(text.size() * 2);
    for (std::size_t at = 0; at < text.size(); at += kSlice) {
        const std::u16string_view slice = text.substr(at, kSlice);
        if (!append_encoded(slice.data(), slice.data() + slice.size(), 4, out, next_utf16_point)) {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<Text> text_of_utf8(std::string_view utf8) {
    // The known part of a slice is written to a buffer kept by the thread and copied out:
    // sizing the string for the longest output first cost a second allocation and
    // zero-filling twice the bytes the page needs.
    thread_local const std::unique_ptr<char[]> known(new char[kSlice * 2 + 2]);
    Text out;
    out.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const Byte*>(utf8.data());
    for (std::size_t at = 0; at < utf8.size();) {
        // A slice ends before a character's first byte: never inside a valid sequence.
        std::size_t cut = std::min(utf8.size(), at + kSlice);
        while (cut < utf8.size() && cut > at && (bytes[cut] & 0xC0) == 0x80) {
            --cut;
        }
        if (cut == at) {
            return std::nullopt;
        }
        const Byte* p = bytes + at;
        char* o = known.get();
        encode_known_utf8(p, bytes + cut, o);
        out.append(known.get(), static_cast<std::size_t>(o - known.get()));
        if (p != bytes + cut && !append_encoded(p, bytes + cut, 2, out, next_utf8_point)) {
            return std::nullopt;
        }
        at = cut;
    }
    return out;
}

}  // namespace brevora::charset
