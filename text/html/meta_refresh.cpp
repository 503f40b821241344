/*
 * Reads a redirect address from a Refresh value or from a page's meta refresh tags.
 * meta_refresh_target scans the tags and gathers http-equiv and content with read_tag_attributes.
 * It undoes character references in the content and passes it to refresh_target, which parses the
 * delay, the separator, an optional url= and quotes.
 */
#include "text/html/meta_refresh.h"

#include "platform/charset/ascii.h"
#include "text/html/html_tag.h"

namespace brevora {

std::optional<std::string> refresh_target(std::string_view value) {
    skip_ascii_blanks(value);
    std::size_t delay = 0;
    bool digits = false;
    while (delay < value.size() &&
           ((value[delay] >= '0' && value[delay] <= '9') || value[delay] == '.')) {
        // A delay needs at least one digit: "." alone is refused, "1.5" is accepted.
        digits = digits || value[delay] != '.';
        ++delay;
    }
    if (!digits) {
        return std::nullopt;
    }
    value.remove_prefix(delay);
    skip_ascii_blanks(value);
    if (!value.empty() && (value.front() == ';' || value.front() == ',')) {
        value.remove_prefix(1);
    } else if (!value.empty()) {
        return std::nullopt;  // "5x": not a delay followed by an address
    }
    skip_ascii_blanks(value);
    // "url" is taken off only when "=" follows it, so "0; url.html" keeps "url.html" as the
    // address.
    if (starts_with_ignoring_ascii_case(value, "url")) {
        std::string_view rest = value.substr(3);
        skip_ascii_blanks(rest);
        if (!rest.empty() && rest.front() == '=') {
            rest.remove_prefix(1);
            skip_ascii_blanks(rest);
            value = rest;
        }
    }
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        const char quote = value.front();
        value.remove_prefix(1);
        // A missing closing quote leaves the rest of the value as the address; "5;URL='x'" ends
        // here as "x".
        value = value.substr(0, value.find(quote));
    }
    value = trim_trailing_ascii_blanks(value);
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
        // starts_with_tag_name guarantees a byte after "meta", so html[4] is in range. A bare
        // "<meta>" holds no attributes and is passed over.
        if (!starts_with_tag_name(html, "meta") || html[4] == '>') {
            continue;
        }
        html.remove_prefix(4);
        std::string_view http_equiv;
        std::optional<std::string_view> content;
        // The last http-equiv wins, but the first content is kept.
        for (const TagAttribute& attribute : read_tag_attributes(html)) {
            if (equal_ignoring_ascii_case(attribute.name, "http-equiv")) {
                http_equiv = attribute.value;
            } else if (equal_ignoring_ascii_case(attribute.name, "content") && !content) {
                content = attribute.value;
            }
        }
        if (content &&
            equal_ignoring_ascii_case(trim_trailing_ascii_blanks(http_equiv), "refresh")) {
            // A refresh that names no address, such as content "5", does not end the search; the
            // next meta tag is tried.
            if (auto target = refresh_target(undo_character_references(*content))) {
                return target;
            }
        }
    }
    return std::nullopt;
}

}  // namespace brevora
