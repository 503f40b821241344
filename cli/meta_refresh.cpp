#include "cli/meta_refresh.h"

#include <array>
#include <utility>

#include "cli/ascii_text.h"
#include "platform/charset/ascii_case.h"

namespace brevora::cli {
namespace {

void skip_blanks(std::string_view& text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
}

// The references a hand-written content attribute uses; others stay as written.
std::string undo_references(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, char>, 7> kReferences = {{
        {"&amp;", '&'},
        {"&quot;", '"'},
        {"&apos;", '\''},
        {"&#39;", '\''},
        {"&#x27;", '\''},
        {"&lt;", '<'},
        {"&gt;", '>'},
    }};
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        bool replaced = false;
        if (text.front() == '&') {
            for (const auto& [reference, character] : kReferences) {
                if (starts_with_ignoring_ascii_case(text, reference)) {
                    out.push_back(character);
                    text.remove_prefix(reference.size());
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out.push_back(text.front());
            text.remove_prefix(1);
        }
    }
    return out;
}

struct MetaAttributes {
    std::string_view http_equiv;
    std::optional<std::string_view> content;
};

// Reads the attributes of a tag from just after its name up to its ">", moving `html` past
// it. An attribute value runs to its closing quote, or unquoted up to a blank or ">".
MetaAttributes read_attributes(std::string_view& html) {
    MetaAttributes found;
    for (;;) {
        while (!html.empty() && (is_blank(html.front()) || html.front() == '/')) {
            html.remove_prefix(1);
        }
        if (html.empty() || html.front() == '>') {
            if (!html.empty()) {
                html.remove_prefix(1);
            }
            return found;
        }
        std::size_t name_end = 0;
        while (name_end < html.size() && !is_blank(html[name_end]) && html[name_end] != '=' &&
               html[name_end] != '>' && html[name_end] != '/') {
            ++name_end;
        }
        const std::string_view name = html.substr(0, std::max<std::size_t>(name_end, 1));
        html.remove_prefix(name.size());
        skip_blanks(html);
        std::string_view value;
        if (!html.empty() && html.front() == '=') {
            html.remove_prefix(1);
            skip_blanks(html);
            if (!html.empty() && (html.front() == '"' || html.front() == '\'')) {
                const char quote = html.front();
                html.remove_prefix(1);
                const std::size_t close = html.find(quote);
                value = html.substr(0, close);
                html.remove_prefix(close == std::string_view::npos ? html.size() : close + 1);
            } else {
                std::size_t end = 0;
                while (end < html.size() && !is_blank(html[end]) && html[end] != '>') {
                    ++end;
                }
                value = html.substr(0, end);
                html.remove_prefix(end);
            }
        }
        if (equal_ignoring_ascii_case(name, "http-equiv")) {
            found.http_equiv = value;
        } else if (equal_ignoring_ascii_case(name, "content") && !found.content) {
            found.content = value;
        }
    }
}

}  // namespace

std::optional<std::string> refresh_target(std::string_view value) {
    skip_blanks(value);
    std::size_t delay = 0;
    bool digits = false;
    while (delay < value.size() &&
           ((value[delay] >= '0' && value[delay] <= '9') || value[delay] == '.')) {
        digits = digits || value[delay] != '.';
        ++delay;
    }
    if (!digits) {
        return std::nullopt;
    }
    value.remove_prefix(delay);
    skip_blanks(value);
    if (!value.empty() && (value.front() == ';' || value.front() == ',')) {
        value.remove_prefix(1);
    } else if (!value.empty()) {
        return std::nullopt;  // "5x": not a delay followed by an address
    }
    skip_blanks(value);
    if (starts_with_ignoring_ascii_case(value, "url")) {
        std::string_view rest = value.substr(3);
        skip_blanks(rest);
        if (!rest.empty() && rest.front() == '=') {
            rest.remove_prefix(1);
            skip_blanks(rest);
            value = rest;
        }
    }
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        const char quote = value.front();
        value.remove_prefix(1);
        value = value.substr(0, value.find(quote));
    }
    value = trim_trailing_blanks(value);
    if (value.empty()) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> meta_refresh_target(std::string_view html) {
    while (!html.empty()) {
        const std::size_t open = html.find('<');
        if (open == std::string_view::npos) {
            return std::nullopt;
        }
        html.remove_prefix(open + 1);
        if (html.starts_with("!--")) {
            const std::size_t close = html.find("-->", 3);
            html.remove_prefix(close == std::string_view::npos ? html.size() : close + 3);
            continue;
        }
        if (!starts_with_ignoring_ascii_case(html, "meta") || html.size() < 5 ||
            !(is_blank(html[4]) || html[4] == '/')) {
            continue;
        }
        html.remove_prefix(4);
        const MetaAttributes attributes = read_attributes(html);
        if (attributes.content &&
            equal_ignoring_ascii_case(trim_trailing_blanks(attributes.http_equiv), "refresh")) {
            if (auto target = refresh_target(undo_references(*attributes.content))) {
                return target;
            }
        }
    }
    return std::nullopt;
}

}  // namespace brevora::cli
