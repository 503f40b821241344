#include "text/html/canonical_link.h"

#include <algorithm>
#include <cstring>

#include "platform/charset/ascii.h"
#include "text/html/html_tag.h"

namespace brevora {
namespace {

// Whether a rel value names "canonical" among its blank-separated words.
bool names_canonical(std::string_view rel) {
    while (!rel.empty()) {
        const std::string_view trimmed = trim_ascii_blanks(rel);
        std::size_t end = 0;
        while (end < trimmed.size() && !is_ascii_blank(trimmed[end])) {
            ++end;
        }
        if (equal_ignoring_ascii_case(trimmed.substr(0, end), "canonical")) {
            return true;
        }
        rel = trimmed.substr(end);
    }
    return false;
}

std::optional<std::string> address_of(std::string_view value) {
    std::string address(trim_ascii_blanks(undo_character_references(value)));
    if (address.empty()) {
        return std::nullopt;
    }
    return address;
}

}  // namespace

std::optional<std::string> canonical_link(std::string_view html) {
    html = html.substr(0, std::min(html.size(), kPageBytesRead));
    std::optional<std::string> og_url;
    std::size_t at = 0;
    while (at < html.size()) {
        const void* found = std::memchr(html.data() + at, '<', html.size() - at);
        if (found == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(found) - html.data()) + 1;
        std::string_view rest = html.substr(at);
        if (rest.starts_with("!--")) {
            const std::size_t close = rest.find("-->", 3);
            at = close == std::string_view::npos ? html.size() : at + close + 3;
            continue;
        }
        // Both belong in the head: a search engine takes no canonical link from the body,
        // and stopping there spares walking every tag of a long page.
        if (starts_with_tag_name(rest, "body") ||
            (rest.starts_with('/') && starts_with_tag_name(rest.substr(1), "head"))) {
            break;
        }
        const bool link = starts_with_tag_name(rest, "link");
        if (!link && !(og_url == std::nullopt && starts_with_tag_name(rest, "meta"))) {
            continue;
        }
        rest.remove_prefix(4);
        std::string_view kind;       // rel of a link, property of a meta
        std::string_view reference;  // href of a link, content of a meta
        for (const TagAttribute& attribute : read_tag_attributes(rest)) {
            if (equal_ignoring_ascii_case(attribute.name, link ? "rel" : "property")) {
                kind = attribute.value;
            } else if (equal_ignoring_ascii_case(attribute.name, link ? "href" : "content")) {
                reference = attribute.value;
            }
        }
        at = html.size() - rest.size();
        if (link && names_canonical(kind)) {
            if (auto address = address_of(reference)) {
                return address;
            }
        } else if (!link && equal_ignoring_ascii_case(trim_ascii_blanks(kind), "og:url")) {
            og_url = address_of(reference);
        }
    }
    return og_url;
}

}  // namespace brevora
