#include "text/link_extract.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace brevora {
namespace {

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of "http://" or "https://" at the start of `text`, any case; 0 when neither.
std::size_t scheme_length(std::string_view text) {
    constexpr std::string_view kHttp = "http";
    if (text.size() < 7) {
        return 0;
    }
    for (std::size_t i = 0; i < kHttp.size(); ++i) {
        if (lower(text[i]) != kHttp[i]) {
            return 0;
        }
    }
    std::size_t at = 4;
    if (lower(text[at]) == 's') {
        ++at;
    }
    return text.substr(at).starts_with("://") ? at + 3 : 0;
}

// UTF-8 sequences that end an address as a blank does: spaces, typographic quotes and
// full-width punctuation a writer puts right after one.
constexpr std::array<std::string_view, 20> kEndingSequences = {
    "\xC2\xA0",      // no-break space
    "\xC2\xAB",      // «
    "\xC2\xBB",      // »
    "\xE2\x80\x80",  // U+2000..U+200B: the typographic spaces
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\x8B",
    "\xE2\x80\x98",  // ‘ ’ “ ” (U+2018, U+2019, U+201C, U+201D)
    "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D",
    "\xE3\x80\x80",  // ideographic space
};
constexpr std::array<std::string_view, 3> kFullWidthEndings = {
    "\xE3\x80\x82",  // 。
    "\xEF\xBC\x8C",  // ，
    "\xEF\xBC\x89",  // ）
};

bool ends_address(std::string_view rest) {
    const auto c = static_cast<unsigned char>(rest.front());
    if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '`') {
        return true;
    }
    if (c < 0xC2) {
        return false;
    }
    for (const std::string_view sequence : kEndingSequences) {
        if (rest.starts_with(sequence)) {
            return true;
        }
    }
    for (const std::string_view sequence : kFullWidthEndings) {
        if (rest.starts_with(sequence)) {
            return true;
        }
    }
    return false;
}

// The end of the address starting at `start` (its scheme already read), before trailing
// punctuation is left out.
std::size_t raw_end(std::string_view text, std::size_t start, char opening_quote) {
    int parentheses = 0;
    int brackets = 0;
    int braces = 0;
    for (std::size_t at = start; at < text.size(); ++at) {
        const char c = text[at];
        if (c == opening_quote || ends_address(text.substr(at))) {
            return at;
        }
        int* depth = nullptr;
        if (c == '(' || c == ')') {
            depth = &parentheses;
        } else if (c == '[' || c == ']') {
            depth = &brackets;
        } else if (c == '{' || c == '}') {
            depth = &braces;
        }
        if (depth == nullptr) {
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            ++*depth;
        } else if (*depth == 0) {
            return at;  // closes what was opened before the address
        } else {
            --*depth;
        }
    }
    return text.size();
}

bool is_trailing_punctuation(char c) {
    return std::strchr(".,;:!?'*", c) != nullptr && c != '\0';
}

}  // namespace

std::vector<std::string_view> extract_links(std::string_view text) {
    std::vector<std::string_view> links;
    // The next "h" and "H" at or after `from`, each searched for again only once passed.
    const auto find = [text](char letter, std::size_t from) {
        const void* found = std::memchr(text.data() + from, letter, text.size() - from);
        return found == nullptr
                   ? text.size()
                   : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    };
    std::size_t next_lower = text.empty() ? 0 : find('h', 0);
    std::size_t next_upper = text.empty() ? 0 : find('H', 0);
    const auto next_of = [&](char letter, std::size_t& next, std::size_t from) {
        if (next < from) {
            next = find(letter, from);
        }
        return next;
    };
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t start =
            std::min(next_of('h', next_lower, from), next_of('H', next_upper, from));
        if (start == text.size()) {
            break;
        }
        from = start + 1;
        const std::size_t scheme = scheme_length(text.substr(start));
        if (scheme == 0 || (start > 0 && is_alnum(text[start - 1]))) {
            continue;
        }
        const char before = start > 0 ? text[start - 1] : '\0';
        const char quote = before == '\'' || before == '"' || before == '`' ? before : '\0';
        std::size_t end = raw_end(text, start + scheme, quote);
        while (end > start + scheme && is_trailing_punctuation(text[end - 1])) {
            --end;
        }
        const std::string_view host = text.substr(start + scheme, end - start - scheme);
        if (host.empty() || host.front() == '/' || host.front() == '?' || host.front() == '#') {
            from = start + scheme;
            continue;
        }
        links.push_back(text.substr(start, end - start));
        from = end;
    }
    return links;
}

}  // namespace brevora
