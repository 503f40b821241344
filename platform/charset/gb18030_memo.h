#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

// What iconv answered for single GB18030 characters, kept for the whole process, for the
// conversions in code_points.cpp. Every answer comes from iconv (glibc's GB18030 tables);
// nothing here knows a mapping of its own. Entries are filled on first use, by whichever
// thread meets the character first; as an answer never changes, threads that race store
// the same value.
namespace brevora::charset {

using Byte = unsigned char;

// The GB18030 form of a character, its bytes packed from the lowest up: two or four
// bytes, four when the second is an ASCII digit. No byte of a four-byte form is zero, and
// the upper two of a two-byte form are.
struct Encoded {
    std::uint32_t packed;

    std::size_t size() const { return packed > 0xFFFF ? 4 : 2; }
    // Writes all four packed bytes; the caller keeps room for them and moves on by size().
    void write(char* out) const {
        for (int i = 0; i < 4; ++i) {
            out[i] = static_cast<char>(packed >> (8 * i));
        }
    }
};

// A character below U+10000 as iconv encodes it: kUnknown until iconv was asked,
// kNoForm for a character GB18030 lacks.
class EncodingMemo {
public:
    static constexpr std::uint32_t kUnknown = 0;
    static constexpr std::uint32_t kNoForm = 0xFFFFFFFF;  // 0xFF is no GB18030 byte

    static std::uint32_t find(char32_t point) {
        return point < kSize ? entries_[point].load(std::memory_order_relaxed) : kUnknown;
    }

    // Asks iconv for the given characters (none ASCII), in one pass, and keeps the answers
    // for those below U+10000.
    static void learn(const wchar_t* points, std::size_t count);

    // iconv's answer for one character, asked on its own: nullopt when it has no form.
    static std::optional<Encoded> ask(char32_t point);

private:
    static constexpr std::size_t kSize = 0x10000;
    static void keep(wchar_t point, std::uint32_t entry);
    static std::atomic<std::uint32_t> entries_[kSize];
};

// Two GB18030 bytes, a lead byte (0x81 to 0xFE) and a byte that is no ASCII digit, as iconv
// decodes them: a code point, kInvalid when iconv refuses the lead byte there, or kUnknown
// when iconv answered neither a character below U+FFFF nor a refusal. What iconv makes of
// such a pair does not depend on the bytes after it: only a digit second byte starts a
// four-byte sequence. An entry is two bytes, which keeps the part of the table a page meets
// in the first-level cache.
class PairMemo {
public:
    static constexpr std::uint32_t kUnknown = 0;
    static constexpr std::uint32_t kInvalid = 0xFFFF;  // a noncharacter, kept for refusals

    static std::uint32_t find(Byte lead, Byte second) {
        const std::uint32_t entry = entries_[index(lead, second)].load(std::memory_order_relaxed);
        return entry != kUnknown ? entry : learn(lead, second);
    }

private:
    static std::size_t index(Byte lead, Byte second) {
        return static_cast<std::size_t>(lead - 0x81) * 256 + second;
    }
    // kUnknown when iconv's answer was neither a character below U+FFFF from both bytes nor
    // a refusal.
    static std::uint32_t learn(Byte lead, Byte second);

    static std::atomic<std::uint16_t> entries_[126 * 256];
};

}  // namespace brevora::charset
