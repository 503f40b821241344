/*
 * Reads Set-Cookie lines out of a response head and merges them into a jar string of "name=value"
 * items joined by "; ". collect_set_cookies tests each line's header name with text_before and
 * cuts the pair with text_between. merge_cookies puts the received items first, then the old items
 * whose name is new, and passes the merged text through remove_duplicate_items. Both builders end
 * with drop_last_separator, which strips the "; " that their loops leave at the end.
 */
#include "net/cookies.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "text/text_between.h"

namespace brevora {
namespace {

constexpr std::string_view kDeletedMark = "=deleted";

std::string_view name_of(std::string_view item) {
    return trim(item.substr(0, item.find('=')));
}

void drop_last_separator(Text& text) {
    // Removes the two bytes of the trailing "; ", and clamps a shorter text to empty instead of
    // underflowing.
    text.resize(text.size() < 2 ? 0 : text.size() - 2);
}

}  // namespace

Text text_before(std::string_view text, std::string_view marker, Position start,
                 bool case_insensitive) {
    // search gives a 1-based position or -1, so at - 1 is the count of bytes before the marker:
    // for "Set-Cookie: a=1", ": " is at 11 and the first 10 bytes give "Set-Cookie".
    const Position at = search(text, marker, start, case_insensitive);
    if (at == -1) {
        return {};
    }
    return Text(left_part(text, at - 1));
}

CookieText collect_set_cookies(std::string_view response_headers) {
    CookieText result;
    for (std::string_view line : split(response_headers, "\r\n")) {
        // Only a line that starts with the name can have it before its first ": "; the
        // test spares the search on every other line.
        if (!line.starts_with("Set-Cookie") || text_before(line, ": ") != "Set-Cookie") {
            continue;
        }
        // For "Set-Cookie: a=1; Path=/" this cuts " a=1", which is trimmed to "a=1"; a line
        // without ';' keeps everything after the name.
        const Text piece = line.find(';') != std::string_view::npos
                               ? text_between(line, "Set-Cookie:", ";")
                               : replace_all(line, "Set-Cookie:", "", true);
        result.append(trim(piece));
        result.append("; ");
    }
    drop_last_separator(result);
    return result;
}

CookieText merge_cookies(CookieText& jar, CookieText& received) {
    // Both are computed before either is stored, in case the caller passed one variable twice.
    Text old_text = remove_spaces(jar);
    Text received_text = remove_spaces(received);
    jar = old_text;
    received = received_text;

    // Received items go first, so their names win, and because the set also gathers old names, an
    // old name repeated in the jar is kept only once.
    std::vector<std::string_view> items = split(received_text, ";");
    std::unordered_set<std::string_view> names;
    for (std::string_view item : items) {
        names.insert(name_of(item));
    }
    for (std::string_view item : split(old_text, ";")) {
        if (names.insert(name_of(item)).second) {
            items.push_back(item);
        }
    }

    Text merged;
    for (std::string_view item : items) {
        // A received "a=deleted" has already put "a" in the name set, so it also removes an old
        // "a=1" while being dropped itself.
        if (!item.ends_with(kDeletedMark)) {
            merged.append(item);
            merged.append("; ");
        }
    }
    drop_last_separator(merged);
    // Exact duplicates can still come from the received text, so "a=1; a=1" collapses to "a=1".
    jar = remove_duplicate_items(merged, "; ");
    return jar;
}

Text cookie_name(std::string_view item) {
    return Text(name_of(item));
}

Text remove_duplicate_items(std::string_view text, std::string_view separator) {
    Text result;
    std::unordered_set<std::string_view> seen;
    for (std::string_view item : split(text, separator)) {
        if (!seen.insert(item).second) {
            continue;
        }
        // A set of more than one means an item is already written, so the separator goes between
        // the items and never at the front.
        if (seen.size() > 1) {
            result.append(separator);
        }
        result.append(item);
    }
    return result;
}

}  // namespace brevora
