#include "platform/http/cookie_jar.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace brevora::curl {
namespace {

// Where the fifth field of a cookie-file line, the expiry, starts and ends; nothing for a
// line of fewer fields.
std::optional<std::pair<std::size_t, std::size_t>> expiry_field(std::string_view line) {
    std::size_t start = 0;
    for (int field = 0; field < 4; ++field) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            return std::nullopt;
        }
        start = tab + 1;
    }
    const std::size_t end = line.find('\t', start);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{start, end};
}

// 0 is a cookie of the session, which never expires while the jar lives.
bool expired(std::string_view line, std::int64_t now) {
    const auto field = expiry_field(line);
    if (!field) {
        return false;
    }
    std::int64_t expiry = 0;
    const char* first = line.data() + field->first;
    const char* last = line.data() + field->second;
    const auto [end, error] = std::from_chars(first, last, expiry);
    return error == std::errc() && end == last && expiry > 0 && expiry <= now;
}

// The fifth field of a cookie-file line, the expiry, is left out: a cookie set again with
// "Max-Age" names a later time at every answer, though the same cookie would be sent.
std::string without_expiry(std::string_view line) {
    const auto field = expiry_field(line);
    if (!field) {
        return std::string(line);
    }
    std::string kept(line.substr(0, field->first));
    kept.append(line.substr(field->second + 1));
    return kept;
}

}  // namespace

void CookieJar::replace(std::vector<std::string> lines, std::int64_t now) {
    std::erase_if(lines, [now](const std::string& line) { return expired(line, now); });
    if (lines.size() > kMaxJarCookies) {
        lines.resize(kMaxJarCookies);
    }
    lines_ = std::move(lines);
}

std::string CookieJar::state() const {
    std::vector<std::string> cookies;
    cookies.reserve(lines_.size());
    for (const std::string& line : lines_) {
        cookies.push_back(without_expiry(line));
    }
    std::sort(cookies.begin(), cookies.end());
    std::string text;
    for (const std::string& cookie : cookies) {
        text += cookie;
        text += '\n';
    }
    return text;
}

}  // namespace brevora::curl
