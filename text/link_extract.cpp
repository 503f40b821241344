#include "text/link_extract.h"

#include <algorithm>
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

// Whether the UTF-8 sequence at the start of `rest` ends an address as a blank does: a C1
// control, a typographic space or quote, a line or paragraph separator, a bidirectional
// control (an address never holds one as it is, and it would reorder what is shown), or
// full-width punctuation a writer puts right after an address.
bool ends_like_a_blank(std::string_view rest) {
    if (rest.size() < 2) {
        return false;
    }
    const auto first = static_cast<unsigned char>(rest[0]);
    const auto second = static_cast<unsigned char>(rest[1]);
    if (first == 0xC2) {
        return second <= 0x9F || second == 0xA0 || second == 0xAB || second == 0xBB;
    }
    if (rest.size() < 3) {
        return false;
    }
    const auto third = static_cast<unsigned char>(rest[2]);
    if (first == 0xE2 && second == 0x80) {
        // U+2000..U+200F spaces and marks, U+2018 U+2019 U+201C U+201D quotes,
        // U+2028..U+202F separators, embeddings and the narrow no-break space.
        return third <= 0x8F || third == 0x98 || third == 0x99 || third == 0x9C || third == 0x9D ||
               (third >= 0xA8 && third <= 0xAF);
    }
    if (first == 0xE2 && second == 0x81) {
        return third == 0x9F || (third >= 0xA6 && third <= 0xA9);  // U+205F, U+2066..U+2069
    }
    return (first == 0xE3 && second == 0x80 && (third == 0x80 || third == 0x82)) ||  // 　 。
           (first == 0xEF && second == 0xBC && (third == 0x8C || third == 0x89));    // ， ）
}

bool ends_address(std::string_view rest) {
    const auto c = static_cast<unsigned char>(rest.front());
    if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '`') {
        return true;
    }
    return c >= 0xC2 && ends_like_a_blank(rest);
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
