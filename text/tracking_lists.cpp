/*
 * Reads the two list formats and unwraps click-through addresses. for_each_entry hands each reader
 * the trimmed lines that are not comments, with their 1-based numbers. unwrap_offline calls
 * unwrap_once repeatedly; each call matches host and path against the wrapper list, then hands the
 * named query field's value to carried_address, which percent-decodes it until it parses as an
 * address.
 */
#include "text/tracking_lists.h"

#include <algorithm>

#include "platform/charset/ascii.h"
#include "text/address_pieces.h"

namespace brevora {
namespace {

bool is_blank(char c) {
    // The '\r' here is what strips the CR from a CR LF line.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && is_blank(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && is_blank(line.back())) {
        line.remove_suffix(1);
    }
    return line;
}

// Calls `each(line, number)` for every line that is no comment and not empty.
template <class Each>
void for_each_entry(std::string_view text, Each each) {
    // Every line is counted, skipped ones too, so a reported bad_line is the file's own line
    // number.
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without a newline empties the text and ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && !line.starts_with('#')) {
            each(line, number);
        }
    }
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

bool host_matches(const WrapperLink& link, std::string_view host) {
    if (equal_ignoring_ascii_case(host, link.host)) {
        return true;
    }
    // With subdomains, "a.example.com" matches "example.com" because a '.' stands before the
    // suffix, while "badexample.com" does not; the bare host matched above.
    return link.subdomains && host.size() > link.host.size() &&
           host[host.size() - link.host.size() - 1] == '.' &&
           equal_ignoring_ascii_case(host.substr(host.size() - link.host.size()), link.host);
}

bool path_matches(const WrapperLink& link, std::string_view path) {
    // An address without a path is compared as "/".
    if (path.empty()) {
        path = "/";
    }
    // The path is compared case-sensitively, unlike the host.
    return link.path_prefix ? path.starts_with(link.path) : path == link.path;
}

}  // namespace

TrackingParameters TrackingParameters::read(std::string_view text) {
    TrackingParameters list;
    for_each_entry(text, [&](std::string_view line, std::size_t) {
        if (line.ends_with('*')) {
            // The '*' is dropped and the prefix kept in lower case, so holds() can compare it
            // against any case.
            list.prefixes_.push_back(ascii_lowercase(line.substr(0, line.size() - 1)));
        } else {
            list.names_.insert(ascii_lowercase(line));
        }
    });
    return list;
}

bool TrackingParameters::holds(std::string_view name) const {
    return names_.contains(ascii_lowercase(name)) ||
           std::any_of(prefixes_.begin(), prefixes_.end(), [&](const std::string& prefix) {
               return starts_with_ignoring_ascii_case(name, prefix);
           });
}

WrapperLinks WrapperLinks::read(std::string_view text) {
    WrapperLinks list;
    for_each_entry(text, [&](std::string_view line, std::size_t number) {
        const std::vector<std::string_view> fields = words(line);
        // A bad line is skipped, but the lines after it are still read.
        if (fields.size() != 3 || !fields[1].starts_with('/')) {
            // Only the first bad line is kept.
            if (!list.bad_line) {
                list.bad_line = number;
            }
            return;
        }
        WrapperLink link;
        std::string_view host = fields[0];
        if (host.starts_with("*.")) {
            link.subdomains = true;
            host.remove_prefix(2);
        }
        link.host = ascii_lowercase(host);
        std::string_view path = fields[1];
        if (path.ends_with('*')) {
            link.path_prefix = true;
            path.remove_suffix(1);
        }
        link.path = std::string(path);
        link.parameter = std::string(fields[2]);
        list.links.push_back(std::move(link));
    });
    return list;
}

std::optional<std::string> carried_address(std::string_view value) {
    std::string text(value);
    for (int round = 0; round < 4; ++round) {
        if (address_pieces(text)) {
            // A space or a control character decoded is no address any client would ask.
            const bool clean = std::none_of(text.begin(), text.end(), [](char c) {
                return static_cast<unsigned char>(c) <= 0x20 || c == '\x7f';
            });
            // An address that parses but holds a space or control byte ends the search; it is not
            // decoded further.
            return clean ? std::optional<std::string>(text) : std::nullopt;
        }
        if (round == 3 || text.find('%') == std::string::npos) {
            break;
        }
        // A "+" stays: in an address it is a plus, and a space would make it none.
        text = percent_decoded(text, false);
    }
    return std::nullopt;
}

std::optional<std::string> unwrap_once(const WrapperLinks& wrappers, std::string_view address) {
    const std::optional<AddressPieces> parts = address_pieces(address);
    if (!parts || !parts->query) {
        return std::nullopt;
    }
    for (const WrapperLink& link : wrappers.links) {
        if (!host_matches(link, parts->host) || !path_matches(link, parts->path)) {
            continue;
        }
        // When a matching wrapper's fields carry no address, the later wrappers on the list are
        // still tried.
        for (const std::string_view field : query_fields(*parts->query)) {
            if (equal_ignoring_ascii_case(query_field_name(field), link.parameter)) {
                if (auto target = carried_address(query_field_value(field))) {
                    return target;
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> unwrap_offline(const WrapperLinks& wrappers, std::string_view address) {
    std::optional<std::string> target;
    // Each round unwraps the previous target. The last target found is returned, and nothing when
    // even the first step fails; the bound stops lists whose wrappers point at each other.
    for (int unwraps = 0; unwraps < kMaxUnwraps; ++unwraps) {
        auto next = unwrap_once(wrappers, target ? std::string_view(*target) : address);
        if (!next) {
            break;
        }
        target = std::move(next);
    }
    return target;
}

}  // namespace brevora
