#include "cli/credential_lines.h"

#include <algorithm>
#include <iterator>

#include "platform/charset/ascii_case.h"
#include "platform/http/curl_url.h"

namespace brevora::cli {

bool is_credential_line(std::string_view name) {
    return equal_ignoring_ascii_case(name, "Authorization") ||
           equal_ignoring_ascii_case(name, "Cookie") ||
           equal_ignoring_ascii_case(name, "Proxy-Authorization");
}

bool same_origin(std::string_view a, std::string_view b) {
    const auto first = curl::parse_http_url(a);
    const auto second = curl::parse_http_url(b);
    return first && second && first->secure == second->secure && first->port == second->port &&
           equal_ignoring_ascii_case(first->host, second->host);
}

curl::HeaderLines lines_for_hop(const curl::HeaderLines& own, std::string_view start,
                                std::string_view url, bool trusted) {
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
