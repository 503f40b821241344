#include "platform/http/redirect_rule.h"

#include <algorithm>

#include "platform/charset/ascii.h"

namespace brevora::curl {
namespace {

// libcurl trims these around a header value; nothing else counts as blank.
bool blank(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
    });
}

}  // namespace

bool answer_redirects(long status, std::string_view head) {
    if (status < 300 || status > 399) {
        return false;
    }
    constexpr std::string_view kName = "Location:";
    // The first line is the status line, never a header.
    for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;
         at = head.find("\r\n", at + 2)) {
        std::string_view line = head.substr(at + 2);
        line = line.substr(0, line.find("\r\n"));
        if (starts_with_ignoring_ascii_case(line, kName) && !blank(line.substr(kName.size()))) {
            return true;
        }
    }
    return false;
}

}  // namespace brevora::curl
