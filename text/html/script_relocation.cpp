#include "text/html/script_relocation.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/charset/ascii.h"
#include "text/html/html_tag.h"
#include "text/html/script_type.h"
#include "text/text_primitives.h"

namespace brevora {
namespace {

constexpr std::string_view kLocation = "location";

bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether a "<" at `at` opens markup: a tag ("<p>", "</p", "<a href"), a comment or a
// declaration. In script code "a<b)" and "i<n;" compare.
bool opens_markup(std::string_view html, std::size_t at) {
    std::size_t i = at + 1;
    if (i < html.size() && (html[i] == '/' || html[i] == '!')) {
        return true;
    }
    if (i >= html.size() || !is_letter(html[i])) {
        return false;
    }
    while (i < html.size() &&
           (is_letter(html[i]) || (html[i] >= '0' && html[i] <= '9') || html[i] == '-')) {
        ++i;
    }
    return i == html.size() || is_ascii_blank(html[i]) || html[i] == '/' || html[i] == '>';
}

// Tells which positions of a page lie in the text of a <script> element, looking back from
// each only as far as the markup around it: the page is never walked tag by tag from its
// start, which would cost more than finding the relocation. Positions must be asked in
// increasing order; what was found for the last one is reused while no markup comes between.
class ScriptText {
public:
    explicit ScriptText(std::string_view html) : html_(html) {}

    bool holds(std::size_t position) {
        const std::size_t open = markup_before(position, last_position_);
        last_position_ = position;
        if (open == std::string_view::npos) {
            last_open_ = open;
            return false;
        }
        if (open != last_open_) {
            last_open_ = open;
            const std::size_t close = html_.find('>', open);
            open_end_ = close == std::string_view::npos ? html_.size() : close;
            in_script_ = script_from(open);
        }
        // Inside the tag itself: an attribute such as onclick="...", no script that runs.
        return position > open_end_ && in_script_;
    }

private:
    // The nearest "<" opening markup before `position`, looking back no further than `floor`
    // (the previous position: from there on the previous answer holds).
    std::size_t markup_before(std::size_t position, std::size_t floor) const {
        std::size_t end = position;
        while (end > floor) {
            const void* found = memrchr(html_.data() + floor, '<', end - floor);
            if (found == nullptr) {
                break;
            }
            const auto at =
                static_cast<std::size_t>(static_cast<const char*>(found) - html_.data());
            if (opens_markup(html_, at)) {
                return at;
            }
            end = at;
        }
        return floor == 0 ? std::string_view::npos : last_open_;
    }

    // Whether text after the markup at `open` is script: a <script> start tag at or a few
    // tags before it, with no end tag between and not inside a comment.
    bool script_from(std::size_t open) const {
        std::size_t script = std::string_view::npos;
        std::size_t at = open;
        for (std::size_t tags = 0; tags < kScriptTagsBack; ++tags) {
            const std::string_view rest = html_.substr(at + 1);
            if (rest.starts_with("!--")) {
                const std::size_t close = html_.find("-->", at + 4);
                if (close == std::string_view::npos || close > std::min(script, open)) {
                    return false;  // what follows is commented out
                }
            } else if (script != std::string_view::npos) {
                // Past the start tag only a comment around it matters.
            } else if (rest.starts_with('/') && starts_with_tag_name(rest.substr(1), "script")) {
                return false;
            } else if (starts_with_tag_name(rest, "script")) {
                if (!runs_as_javascript(rest.substr(6))) {
                    return false;  // a data block or template: never run
                }
                script = at;
            }
            const std::size_t previous =
                at == 0 ? std::string_view::npos : html_.rfind('<', at - 1);
            if (previous == std::string_view::npos) {
                break;
            }
            at = previous;
        }
        return script != std::string_view::npos;
    }

    std::string_view html_;
    std::size_t last_position_ = 0;
    std::size_t last_open_ = std::string_view::npos;
    std::size_t open_end_ = 0;
    bool in_script_ = false;
};

void skip_ascii_blanks(std::string_view text, std::size_t& at) {
    while (at < text.size() && is_ascii_blank(text[at])) {
        ++at;
    }
}

// The character of \xHH or \uHHHH after the "x" or "u" at `at`, when it is printable ASCII.
std::optional<char> hex_escape(std::string_view text, std::size_t& at) {
    const std::size_t digits = text[at] == 'x' ? 2 : 4;
    if (at + digits >= text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 1; i <= digits; ++i) {
        const int digit = hex_digit_value(text[at + i]);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    if (value < 0x20 || value >= 0x7F) {
        return std::nullopt;
    }
    at += digits;
    return static_cast<char>(value);
}

// The string literal opening at `at`, its escapes undone, moving `at` past it. Nothing when
// there is none, it does not close on its line, or it holds an escape not read here.
std::optional<std::string> string_literal(std::string_view text, std::size_t& at) {
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) {
        return std::nullopt;
    }
    const char quote = text[at];
    std::string value;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == quote) {
            at = i + 1;
            return value;
        }
        if (c == '\n' || c == '\r') {
            return std::nullopt;
        }
        if (c != '\\') {
            value.push_back(c);
            continue;
        }
        if (++i == text.size()) {
            return std::nullopt;
        }
        const char escaped = text[i];
        if (escaped == '/' || escaped == '\\' || escaped == '\'' || escaped == '"') {
            value.push_back(escaped);
        } else if (escaped == 'x' || escaped == 'u') {
            const auto character = hex_escape(text, i);
            if (!character) {
                return std::nullopt;
            }
            value.push_back(*character);
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// "=" that assigns, not "==" that compares; moves `at` past it.
bool assignment(std::string_view text, std::size_t& at) {
    skip_ascii_blanks(text, at);
    if (at < text.size() && text[at] == '=' && (at + 1 == text.size() || text[at + 1] != '=')) {
        ++at;
        skip_ascii_blanks(text, at);
        return true;
    }
    return false;
}

// Whether a literal ends the expression: "/x" + id names no whole target.
bool ends_expression(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    return at == text.size() || (text[at] != '\0' && std::strchr(";\r\n}),<", text[at]) != nullptr);
}

// Whether "location" at `at` is bare or a member of window, document, self or top.
bool on_a_window_object(std::string_view text, std::size_t at) {
    while (at > 0 && text[at - 1] == '.') {
        std::size_t start = at - 1;
        while (start > 0 && is_identifier_char(text[start - 1])) {
            --start;
        }
        const std::string_view object = text.substr(start, at - 1 - start);
        if (object != "window" && object != "document" && object != "self" && object != "top") {
            return false;
        }
        at = start;
    }
    return at == 0 || !is_identifier_char(text[at - 1]);
}

// Whether the line before `at` holds "//" that is no part of an address ("http://").
bool in_line_comment(std::string_view text, std::size_t at) {
    const std::size_t look_from = at > kCommentLookBack ? at - kCommentLookBack : 0;
    const std::size_t line = text.substr(look_from, at - look_from).rfind('\n');
    const std::size_t from = line == std::string_view::npos ? look_from : look_from + line + 1;
    const std::string_view before = text.substr(0, at);
    for (std::size_t i = before.find("//", from); i != std::string_view::npos;
         i = before.find("//", i + 2)) {
        if (i == 0 || text[i - 1] != ':') {
            return true;
        }
    }
    return false;
}

// The target of the relocation form whose "location" starts at `at`, if it is one.
std::optional<std::string> relocation_at(std::string_view text, std::size_t at) {
    if (!on_a_window_object(text, at)) {
        return std::nullopt;
    }
    std::size_t next = at + kLocation.size();
    if (next < text.size() && is_identifier_char(text[next])) {
        return std::nullopt;  // "locationbar"
    }
    skip_ascii_blanks(text, next);
    bool call = false;
    if (next < text.size() && text[next] == '.') {
        ++next;
        skip_ascii_blanks(text, next);
        const std::string_view member = text.substr(next);
        std::size_t length = 0;
        while (length < member.size() && is_identifier_char(member[length])) {
            ++length;
        }
        const std::string_view name = member.substr(0, length);
        next += length;
        if (name == "replace" || name == "assign") {
            skip_ascii_blanks(text, next);
            if (next >= text.size() || text[next] != '(') {
                return std::nullopt;
            }
            ++next;
            skip_ascii_blanks(text, next);
            call = true;
        } else if (name != "href" || !assignment(text, next)) {
            return std::nullopt;
        }
    } else if (!assignment(text, next)) {
        return std::nullopt;
    }
    auto target = string_literal(text, next);
    if (!target || target->empty() || target->front() == '#') {
        return std::nullopt;
    }
    if (call) {
        skip_ascii_blanks(text, next);
        if (next >= text.size() || text[next] != ')') {
            return std::nullopt;
        }
        ++next;
    }
    if (!ends_expression(text, next)) {
        return std::nullopt;
    }
    return target;
}

}  // namespace

std::vector<std::string> script_relocation_targets(std::string_view html) {
    html = html.substr(0, std::min(html.size(), kPageBytesRead));
    std::vector<std::string> targets;
    if (html.empty()) {
        return targets;
    }
    ScriptText scripts(html);
    // memmem finds the rare word; everything else is read only around it.
    std::size_t from = 0;
    while (targets.size() < kMostScriptTargets) {
        const void* found =
            memmem(html.data() + from, html.size() - from, kLocation.data(), kLocation.size());
        if (found == nullptr) {
            break;
        }
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - html.data());
        from = at + kLocation.size();
        auto target = relocation_at(html, at);
        if (!target || !scripts.holds(at) || in_line_comment(html, at)) {
            continue;
        }
        if (std::find(targets.begin(), targets.end(), *target) == targets.end()) {
            targets.push_back(std::move(*target));
        }
    }
    return targets;
}

}  // namespace brevora
