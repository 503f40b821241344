#include "platform/charset/gb18030_memo.h"

#include <memory>
#include <string_view>

#include "platform/charset/iconv_converter.h"

namespace brevora::charset {
namespace {

constexpr const char* kTextCharset = "GB18030";
constexpr const char* kCodePointCharset = "WCHAR_T";  // glibc's own form: UCS-4, host order

IconvConverter& encoder() {
    thread_local IconvConverter converter(kTextCharset, kCodePointCharset);
    return converter;
}

IconvConverter& decoder() {
    thread_local IconvConverter converter(kCodePointCharset, kTextCharset);
    return converter;
}

// The bytes of one multi-byte GB18030 character packed, or nullopt when `bytes` is not
// exactly one such character.
std::optional<Encoded> packed(std::string_view bytes) {
    if (bytes.size() != 2 && bytes.size() != 4) {
        return std::nullopt;
    }
    Encoded encoded{0};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        encoded.packed |= std::uint32_t{static_cast<Byte>(bytes[i])} << (8 * i);
    }
    const auto lead = static_cast<Byte>(bytes[0]);
    const bool four = static_cast<Byte>(bytes[1]) - 0x30u <= 9u;
    if (lead < 0x81 || lead > 0xFE || four != (bytes.size() == 4) ||
        encoded.size() != bytes.size()) {
        return std::nullopt;
    }
    return encoded;
}

// The first multi-byte GB18030 character of `bytes`, when they start with one.
std::optional<Encoded> first_character(std::string_view bytes) {
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    const std::size_t size = static_cast<Byte>(bytes[1]) - 0x30u <= 9u ? 4 : 2;
    return bytes.size() < size ? std::nullopt : packed(bytes.substr(0, size));
}

}  // namespace

std::atomic<std::uint32_t> EncodingMemo::entries_[EncodingMemo::kSize];
std::atomic<std::uint16_t> PairMemo::entries_[126 * 256];

void EncodingMemo::learn(const wchar_t* points, std::size_t count) {
    IconvConverter& converter = encoder();
    if (!converter.valid() || count == 0) {
        return;
    }
    converter.reset();
    const std::unique_ptr<char[]> buffer(new char[count * 4]);
    std::string_view in(reinterpret_cast<const char*>(points), count * sizeof(wchar_t));
    const wchar_t* next = points;  // the first point whose answer is not yet kept
    while (!in.empty()) {
        char* out = buffer.get();
        std::size_t room = count * 4;
        const std::size_t before = in.size();
        const IconvConverter::Stop stop = converter.step(in, out, room);
        const wchar_t* const converted_end = next + (before - in.size()) / sizeof(wchar_t);
        // The output splits into one character per converted point; if it does not, none
        // of them is kept and each is asked about on its own when met.
        std::string_view output(buffer.get(), static_cast<std::size_t>(out - buffer.get()));
        std::string_view rest = output;
        const wchar_t* check = next;
        for (; check != converted_end; ++check) {
            const auto character = first_character(rest);
            if (!character) {
                break;
            }
            rest.remove_prefix(character->size());
        }
        if (check == converted_end && rest.empty()) {
            for (const wchar_t* point = next; point != converted_end; ++point) {
                const Encoded character = *first_character(output);
                output.remove_prefix(character.size());
                keep(*point, character.packed);
            }
        }
        if (stop != IconvConverter::Stop::invalid) {
            return;
        }
        next = converted_end;  // iconv stopped at the point GB18030 has no form for
        keep(*next, kNoForm);
        ++next;
        in.remove_prefix(sizeof(wchar_t));
        converter.reset();
    }
}

void EncodingMemo::keep(wchar_t point, std::uint32_t entry) {
    if (point >= 0 && static_cast<std::size_t>(point) < kSize) {
        entries_[static_cast<std::size_t>(point)].store(entry, std::memory_order_relaxed);
    }
}

std::optional<Encoded> EncodingMemo::ask(char32_t point) {
    IconvConverter& converter = encoder();
    if (!converter.valid()) {
        return std::nullopt;
    }
    converter.reset();
    const auto wide = static_cast<wchar_t>(point);
    std::string_view in(reinterpret_cast<const char*>(&wide), sizeof wide);
    char bytes[8];
    char* out = bytes;
    std::size_t room = sizeof bytes;
    if (converter.step(in, out, room) != IconvConverter::Stop::done) {
        return std::nullopt;
    }
    return packed(std::string_view(bytes, static_cast<std::size_t>(out - bytes)));
}

std::uint32_t PairMemo::learn(Byte lead, Byte second) {
    IconvConverter& converter = decoder();
    if (!converter.valid()) {
        return kUnknown;
    }
    converter.reset();
    const char bytes[2] = {static_cast<char>(lead), static_cast<char>(second)};
    std::string_view in(bytes, 2);
    wchar_t point = 0;
    char* out = reinterpret_cast<char*>(&point);
    std::size_t room = sizeof point;
    const IconvConverter::Stop stop = converter.step(in, out, room);
    std::uint32_t entry = kUnknown;
    if (stop == IconvConverter::Stop::done && in.empty() && room == 0 && point > 0 &&
        point < 0xFFFF) {
        entry = static_cast<std::uint32_t>(point);
    } else if (stop == IconvConverter::Stop::invalid && in.size() == 2) {
        entry = kInvalid;
    }
    if (entry != kUnknown) {
        entries_[index(lead, second)].store(static_cast<std::uint16_t>(entry),
                                            std::memory_order_relaxed);
    }
    return entry;
}

}  // namespace brevora::charset
