#include "cli/politeness/retry_after.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/http/http_date.h"

namespace brevora::cli {

std::optional<std::chrono::seconds> retry_after_wait(std::string_view value, std::time_t now) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
        std::int64_t seconds = 0;
        for (const char digit : value) {
            seconds = std::min(kMost, seconds * 10 + (digit - '0'));
        }
        return std::chrono::seconds(seconds);
    }
    // curl_getdate takes a bare number too; digits were dealt with above, so only a
    // date with a day or month name comes here.
    const auto date = curl::parse_http_date(value);
    if (!date) {
        return std::nullopt;
    }
    return std::chrono::seconds(*date > now ? *date - now : 0);
}

}  // namespace brevora::cli
