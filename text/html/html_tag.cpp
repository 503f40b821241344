#include "text/html/html_tag.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/charset/ascii.h"
#include "platform/icu/characters.h"
#include "text/text_primitives.h"

namespace brevora {

namespace {

// A character reference read at the start of a text: what it stands for and its length.
struct Reference {
    char32_t code_point = 0;
    std::size_t length = 0;
};

// A numeric reference's value above this is no character, however many digits follow:
// reading stops growing there, so that no count of digits overflows.
constexpr std::uint32_t kBeyondUnicode = 0x110000;

// What HTML makes of a numeric reference to a C1 control: the character Windows-1252 has
// there, as pages written in it mean (0x80 is the euro sign). Zero: kept as the control.
constexpr std::array<char16_t, 32> kWindows1252C1 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// "&#233;", "&#xE9;", "&#038;": the ";" may be missing, as browsers read it. No digits:
// no reference. Zero, a surrogate or a value beyond Unicode stands for U+FFFD.
std::optional<Reference> numeric_reference(std::string_view text) {
    std::size_t at = 2;
    const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
    at += hex ? 1 : 0;
    const std::size_t digits_start = at;
    std::uint32_t value = 0;
    for (; at < text.size(); ++at) {
        const int digit = hex ? hex_digit_value(text[at])
                              : (text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1);
        if (digit < 0) {
            break;
        }
        value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                        kBeyondUnicode);
    }
    if (at == digits_start) {
        return std::nullopt;
    }
    if (at < text.size() && text[at] == ';') {
        ++at;
    }
    char32_t code_point = value;
    if (value == 0 || value >= kBeyondUnicode || (value >= 0xD800 && value <= 0xDFFF)) {
        code_point = 0xFFFD;
    } else if (value >= 0x80 && value <= 0x9F && kWindows1252C1[value - 0x80] != 0) {
        code_point = kWindows1252C1[value - 0x80];
    }
    return Reference{code_point, at};
}

struct NamedReference {
    std::string_view name;  // without "&" and ";", case as HTML spells it
    char32_t code_point;
    // One of HTML's legacy names, read without its ";" too ("&amp" in "a &amp b").
    bool legacy;
};

// The named references pages use in addresses and the text around them; HTML knows two
// thousand more, which stay as written.
constexpr std::array<NamedReference, 45> kNamedReferences = {{
    {"amp", U'&', true},     {"AMP", U'&', true},       {"lt", U'<', true},
    {"LT", U'<', true},      {"gt", U'>', true},        {"GT", U'>', true},
    {"quot", U'"', true},    {"QUOT", U'"', true},      {"nbsp", 0xA0, true},
    {"copy", 0xA9, true},    {"reg", 0xAE, true},       {"apos", U'\'', false},
    {"sol", U'/', false},    {"bsol", U'\\', false},    {"colon", U':', false},
    {"semi", U';', false},   {"quest", U'?', false},    {"equals", U'=', false},
    {"num", U'#', false},    {"percnt", U'%', false},   {"period", U'.', false},
    {"comma", U',', false},  {"excl", U'!', false},     {"lpar", U'(', false},
    {"rpar", U')', false},   {"lsqb", U'[', false},     {"rsqb", U']', false},
    {"lcub", U'{', false},   {"rcub", U'}', false},     {"lowbar", U'_', false},
    {"plus", U'+', false},   {"commat", U'@', false},   {"dollar", U'$', false},
    {"ast", U'*', false},    {"Hat", U'^', false},      {"grave", U'`', false},
    {"verbar", U'|', false}, {"eacute", 0xE9, true},    {"egrave", 0xE8, true},
    {"agrave", 0xE0, true},  {"uuml", 0xFC, true},      {"ouml", 0xF6, true},
    {"auml", 0xE4, true},    {"hellip", 0x2026, false}, {"mdash", 0x2014, false},
}};

// "&amp;", and a legacy name without ";" unless a letter, a digit or "=" follows, which
// HTML leaves as written in an attribute: "?a=1&copy=2" keeps its parameter.
std::optional<Reference> named_reference(std::string_view text) {
    const std::string_view after = text.substr(1);
    for (const NamedReference& reference : kNamedReferences) {
        if (!after.starts_with(reference.name)) {
            continue;
        }
        const std::string_view rest = after.substr(reference.name.size());
        if (rest.starts_with(';')) {
            return Reference{reference.code_point, reference.name.size() + 2};
        }
        if (reference.legacy &&
            (rest.empty() || (!is_ascii_alphanumeric(rest.front()) && rest.front() != '='))) {
            return Reference{reference.code_point, reference.name.size() + 1};
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<TagAttribute> read_tag_attributes(std::string_view& html) {
    std::vector<TagAttribute> found;
    for (;;) {
        while (!html.empty() && (is_ascii_blank(html.front()) || html.front() == '/')) {
            html.remove_prefix(1);
        }
        if (html.empty() || html.front() == '>') {
            if (!html.empty()) {
                html.remove_prefix(1);
            }
            return found;
        }
        std::size_t name_end = 0;
        while (name_end < html.size() && !is_ascii_blank(html[name_end]) && html[name_end] != '=' &&
               html[name_end] != '>' && html[name_end] != '/') {
            ++name_end;
        }
        const std::string_view name = html.substr(0, std::max<std::size_t>(name_end, 1));
        html.remove_prefix(name.size());
        skip_ascii_blanks(html);
        std::string_view value;
        if (!html.empty() && html.front() == '=') {
            html.remove_prefix(1);
            skip_ascii_blanks(html);
            if (!html.empty() && (html.front() == '"' || html.front() == '\'')) {
                const char quote = html.front();
                html.remove_prefix(1);
                const std::size_t close = html.find(quote);
                value = html.substr(0, close);
                html.remove_prefix(close == std::string_view::npos ? html.size() : close + 1);
            } else {
                std::size_t end = 0;
                while (end < html.size() && !is_ascii_blank(html[end]) && html[end] != '>') {
                    ++end;
                }
                value = html.substr(0, end);
                html.remove_prefix(end);
            }
        }
        found.push_back(TagAttribute{name, value});
    }
}

std::string undo_character_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        out.append(text.substr(0, amp));
        if (amp == std::string_view::npos) {
            break;
        }
        text.remove_prefix(amp);
        const std::optional<Reference> reference =
            text.size() > 1 && text[1] == '#' ? numeric_reference(text) : named_reference(text);
        if (reference) {
            out.append(icu::utf8_of(reference->code_point));
            text.remove_prefix(reference->length);
        } else {
            out.push_back('&');
            text.remove_prefix(1);
        }
    }
    return out;
}

bool starts_with_tag_name(std::string_view html, std::string_view name) {
    if (!starts_with_ignoring_ascii_case(html, name) || html.size() <= name.size()) {
        return false;
    }
    const char after = html[name.size()];
    return is_ascii_blank(after) || after == '/' || after == '>';
}

}  // namespace brevora
