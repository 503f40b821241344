#include "text/link_extract.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/icu/characters.h"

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

// Whether an ASCII byte ends an address: a blank, a control, or a character that never
// stands in one as written.
bool ends_address(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '`';
}

// The end of the address starting at `start` (its scheme already read), before trailing
// punctuation is left out.
std::size_t raw_end(std::string_view text, std::size_t start, char opening_quote) {
    int parentheses = 0;
    int brackets = 0;
    int braces = 0;
    for (std::size_t at = start; at < text.size(); ++at) {
        const char c = text[at];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // A character beyond ASCII: a word's letter stays, a mark between words (a
            // typographic space or quote, 「」、。…) ends the address. A byte that starts no
            // character is kept as it is.
            const std::optional<icu::LeadingCharacter> character =
                icu::leading_character(text.substr(at));
            if (!character) {
                continue;
            }
            if (icu::stands_between_words(character->code_point)) {
                return at;
            }
            at += character->bytes - 1;
            continue;
        }
        if (c == opening_quote || ends_address(static_cast<unsigned char>(c))) {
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
