/*
 * Decides which of the user's own header lines go with each request of a redirect chain.
 * is_credential_line names the credential headers and same_origin compares two addresses as
 * read_web_address reads them. lines_for_hop combines the two and returns the full set unless a
 * hop leaves the starting origin without --location-trusted; then only the credential lines are
 * dropped.
 */
#include "cli/credential_lines.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/charset/ascii.h"
#include "text/web_address.h"

namespace brevora::cli {

bool is_credential_line(std::string_view name) {
    return equal_ignoring_ascii_case(name, "Authorization") ||
           equal_ignoring_ascii_case(name, "Cookie") ||
           equal_ignoring_ascii_case(name, "Proxy-Authorization");
}

bool same_origin(std::string_view a, std::string_view b) {
    // The reader writes a host one way (lower-case ASCII) and leaves a default port out.
    const std::optional<WebAddress> first = read_web_address(a);
    const std::optional<WebAddress> second = read_web_address(b);
    // is_http is asked of the first address only; the scheme comparison carries it to the second.
    return first && second && first->is_http() && first->scheme == second->scheme &&
           first->host == second->host && first->port == second->port;
}

curl::HeaderLines lines_for_hop(const curl::HeaderLines& own, std::string_view start,
                                std::string_view url, bool trusted) {
    // When nothing would be removed, the set is returned as is and the filtered copy is never
    // built.
    if (trusted ||
        std::none_of(own.begin(), own.end(),
                     [](const auto& line) { return is_credential_line(line.first); }) ||
        same_origin(start, url)) {
        return own;
    }
    curl::HeaderLines kept;
    std::copy_if(own.begin(), own.end(), std::back_inserter(kept),
                 [](const auto& line) { return !is_credential_line(line.first); });
    return kept;
}

}  // namespace brevora::cli
