#include "text/text_primitives.h"

#include <algorithm>
#include <cstring>

namespace brevora {
namespace {

constexpr std::string_view kFullWidthSpace{"\xA1\xA1", 2};

bool is_lead_byte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// Folds ASCII letters only: isalpha() and tolower() depend on the locale.
char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_folded(const char* a, const char* b, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

// A hit at `at` counts unless it is a lead byte with nothing after it.
bool usable_place(std::string_view text, std::size_t at) {
    return !(is_lead_byte(text[at]) && at + 1 == text.size());
}

// The first character start at or after `at`, stepping from `cursor`, itself a start. A byte
// below 0x80 always ends a character (a single-byte one, or the trail of a pair), so the
// walk may begin just after the last such byte before `at`: only the run of lead-range
// bytes between there and `at` has to be counted, and it holds whole pairs. Stepping over
// every character from `cursor` instead made a search run at a tenth of memmem's speed.
std::size_t character_start_from(std::string_view text, std::size_t cursor, std::size_t at) {
    std::size_t run = at;
    while (run > cursor && is_lead_byte(text[run - 1])) {
        --run;
    }
    return run + (at - run + 1) / 2 * 2;
}

// Exact search: memmem finds each candidate fast, and a cursor that only ever moves forward
// along character starts tells whether the candidate begins a character. Linear overall.
Position search_exact(std::string_view text, std::string_view needle, std::size_t from) {
    std::size_t cursor = from;
    while (from + needle.size() <= text.size()) {
        const void* hit =
            memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
        if (hit == nullptr) {
            return -1;
        }
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        cursor = character_start_from(text, cursor, at);
        if (cursor == at) {
            return usable_place(text, at) ? static_cast<Position>(at) + 1 : -1;
        }
        from = cursor;  // the hit began inside a character
    }
    return -1;
}

// The first byte offset at or after `from` where `needle` matches with ASCII letters
// folded, whether or not a character starts there; npos when there is none. Candidates are
// found by memchr for each form of the first byte: comparing the whole needle at every
// place was most of the cost of building a request's header text.
std::size_t find_folded(std::string_view text, std::string_view needle, std::size_t from) {
    const char lower = fold(needle[0]);
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
    const char* const begin = text.data();
    const char* const last = begin + (text.size() - needle.size());  // the last place to try
    const auto next = [&](const char* at, char c) {
        const void* hit =
            at <= last ? std::memchr(at, c, static_cast<std::size_t>(last - at) + 1) : nullptr;
        return hit != nullptr ? static_cast<const char*>(hit) : last + 1;
    };
    const char* next_lower = next(begin + from, lower);
    const char* next_upper = upper == lower ? last + 1 : next(begin + from, upper);
    while (next_lower <= last || next_upper <= last) {
        const char* at = std::min(next_lower, next_upper);
        if (equal_folded(at, needle.data(), needle.size())) {
            return static_cast<std::size_t>(at - begin);
        }
        if (at == next_lower) {
            next_lower = next(at + 1, lower);
        } else {
            next_upper = next(at + 1, upper);
        }
    }
    return std::string_view::npos;
}

// As search_exact, with find_folded for memmem.
Position search_folded(std::string_view text, std::string_view needle, std::size_t from) {
    std::size_t cursor = from;
    while (from + needle.size() <= text.size()) {
        const std::size_t at = find_folded(text, needle, from);
        if (at == std::string_view::npos) {
            return -1;
        }
        cursor = character_start_from(text, cursor, at);
        if (cursor == at) {
            return usable_place(text, at) ? static_cast<Position>(at) + 1 : -1;
        }
        from = cursor;  // the hit began inside a character
    }
    return -1;
}

}  // namespace

Position search(std::string_view text, std::string_view needle, Position start, bool ignore_case) {
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
    if (from >= text.size()) {
        return -1;
    }
    if (needle.empty()) {
        return 1;
    }
    return ignore_case ? search_folded(text, needle, from) : search_exact(text, needle, from);
}

bool contains(std::string_view text, std::string_view needle, bool ignore_case) {
    return search(text, needle, 1, ignore_case) != -1;
}

Text replace_all(std::string_view text, std::string_view from, std::string_view to,
                 bool ignore_case) {
    if (from.empty()) {
        return Text(text);
    }
    Text result;
    result.reserve(text.size());
    std::size_t copied = 0;
    for (Position at = search(text, from, 1, ignore_case); at != -1;
         at = search(text, from, at + static_cast<Position>(from.size()), ignore_case)) {
        const auto begin = static_cast<std::size_t>(at - 1);
        result.append(text.substr(copied, begin - copied));
        result.append(to);
        copied = begin + from.size();
    }
    result.append(text.substr(copied));
    return result;
}

std::vector<std::string_view> split(std::string_view text, std::string_view delimiter) {
    std::vector<std::string_view> items;
    if (text.empty()) {
        return items;
    }
    // Room for a header block or cookie list at once: growing from one item reallocated
    // four times for each of the several splits of a request.
    items.reserve(16);
    if (delimiter.empty()) {
        items.push_back(text);
        return items;
    }
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find(delimiter, begin);
        if (end == std::string_view::npos) {
            items.push_back(text.substr(begin));
            break;
        }
        items.push_back(text.substr(begin, end - begin));
        begin = end + delimiter.size();
    }
    return items;
}

std::string_view trim(std::string_view text) {
    for (;;) {
        if (text.starts_with(' ')) {
            text.remove_prefix(1);
        } else if (text.starts_with(kFullWidthSpace)) {
            text.remove_prefix(2);
        } else {
            break;
        }
    }
    for (;;) {
        if (text.ends_with(' ')) {
            text.remove_suffix(1);
        } else if (text.ends_with(kFullWidthSpace)) {
            text.remove_suffix(2);
        } else {
            break;
        }
    }
    return text;
}

Text remove_spaces(std::string_view text) {
    return replace_all(replace_all(text, " ", ""), kFullWidthSpace, "");
}

std::string_view left_part(std::string_view text, Position count) {
    if (count <= 0) {
        return {};
    }
    return text.substr(0, static_cast<std::size_t>(count));
}

std::string_view right_part(std::string_view text, Position count) {
    if (count <= 0) {
        return {};
    }
    const auto n = std::min(text.size(), static_cast<std::size_t>(count));
    return text.substr(text.size() - n);
}

std::string_view middle_part(std::string_view text, Position start, Position count) {
    if (start < 1 || static_cast<std::size_t>(start) > text.size() || count <= 0) {
        return {};
    }
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace brevora
