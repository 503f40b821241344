#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace brevora::fuzz {

// One fuzz input read as a few flag bytes and fields. A field ends at the next NUL byte,
// which it does not include; rest() is everything left, NULs and all. Seeds stay readable
// that way: flag bytes, then "left\0right\0text".
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    // The next byte, 0 once the input is used up.
    std::uint8_t byte() {
        if (rest_.empty()) {
            return 0;
        }
        const auto value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }

    std::string_view field() {
        const std::size_t end = rest_.find('\0');
        const std::string_view value = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return value;
    }

    std::string_view rest() {
        const std::string_view value = rest_;
        rest_ = {};
        return value;
    }

private:
    std::string_view rest_;
};

// A broken invariant is a finding like a crash: libFuzzer saves the input on abort.
inline void check(bool holds, const char* invariant) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", invariant);
        std::abort();
    }
}

// The text with ASCII letters in lower case, the only folding the text code does.
inline std::string ascii_folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace brevora::fuzz
