/*
 * Small HTML scanning helpers. read_tag_attributes consumes the text after a tag name up to and
 * past its closing '>' and returns name/value views into the caller's text, so that text must
 * outlive them. undo_character_references replaces a fixed handful of named and numeric
 * references. starts_with_tag_name checks that a name ends where a tag name can end.
 */
#include "cli/html_tag.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cli/ascii_text.h"
#include "platform/charset/ascii_case.h"

namespace brevora::cli {

std::vector<TagAttribute> read_tag_attributes(std::string_view& html) {
    std::vector<TagAttribute> found;
    for (;;) {
        // Stray slashes are skipped like blanks, so the '/' of "<meta .../>" is never read as an
        // attribute name.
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
        // The max keeps the name at least one character long: text starting with '=' makes "=" the
        // name. Every pass therefore consumes input and the loop cannot spin.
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
                // An unclosed quote takes the rest of the text as the value and empties html, so
                // the next pass returns.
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
        // An attribute with no '=' gets an empty value, e.g. "async".
        found.push_back(TagAttribute{name, value});
    }
}

std::string undo_character_references(std::string_view text) {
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
            // Case is ignored, so "&AMP;" also becomes '&'. Any other '&' sequence, such as
            // "&nbsp;", is copied byte by byte as written.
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

bool starts_with_tag_name(std::string_view html, std::string_view name) {
    // The name must be followed by one more character: "meta" at the very end is no tag start, and
    // "metadata" fails the check of the character below.
    if (!starts_with_ignoring_ascii_case(html, name) || html.size() <= name.size()) {
        return false;
    }
    const char after = html[name.size()];
    return is_blank(after) || after == '/' || after == '>';
}

}  // namespace brevora::cli
