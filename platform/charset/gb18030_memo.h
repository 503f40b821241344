#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Tables of what iconv (glibc's GB18030 module) answers for single GB18030 characters, for
// the conversions in code_points.cpp. Each table is filled from iconv in one pass the first
// time it is used, by the thread that gets there first, while any other waits (a
// function-local static); after that it is only read. Nothing here knows a mapping of its
// own: a character iconv answers in a way the table cannot hold is marked, and the
// conversion asks iconv about it where it is met.
namespace brevora::charset {

using Byte = unsigned char;

// The GB18030 form of every character from U+0080 to U+FFFF as iconv encodes it alone: its
// bytes packed from the lowest up, two or four (four when the second byte is an ASCII digit;
// no byte of a four-byte form is zero, and the upper two of a two-byte form are), or
// kNoForm for a surrogate and a character iconv gives no single form.
class EncodingTable {
public:
    static constexpr std::uint32_t kNoForm = 0xFFFFFFFF;  // 0xFF is no GB18030 byte

    static const EncodingTable& get();

    // `point` is below U+10000.
    std::uint32_t form(char32_t point) const { return forms_[point]; }

private:
    EncodingTable();

    std::array<std::uint32_t, 0x10000> forms_{};
};

// What iconv decodes a lead byte (0x81 to 0xFE) followed by a byte that is no ASCII digit
// to: a code point below U+FFFF taken from both bytes, kInvalid when it refuses the lead
// byte there, or kOther for anything else. The bytes after the pair do not matter: only a
// digit second byte starts a four-byte sequence. Also whether iconv refuses 0x80 and 0xFF,
// which start no sequence, on their own. An entry is two bytes, which keeps the part of the
// table a page meets in the first-level cache.
class DecodingTable {
public:
    static constexpr std::uint16_t kOther = 0;
    static constexpr std::uint16_t kInvalid = 0xFFFF;  // a noncharacter, kept for refusals

    static const DecodingTable& get();

    std::uint16_t pair(Byte lead, Byte second) const { return pairs_[index(lead, second)]; }
    bool refused_alone(Byte lone) const { return lone == 0x80 ? refused_0x80_ : refused_0xFF_; }

private:
    DecodingTable();

    static std::size_t index(Byte lead, Byte second) {
        return static_cast<std::size_t>(lead - 0x81) * 256 + second;
    }

    std::array<std::uint16_t, 126 * 256> pairs_{};
    bool refused_0x80_ = false;
    bool refused_0xFF_ = false;
};

}  // namespace brevora::charset
