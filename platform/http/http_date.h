#pragma once

#include <ctime>
#include <optional>
#include <string_view>

namespace brevora::curl {

// The time an HTTP date names (IMF-fixdate, and the obsolete RFC 850 and asctime forms, as
// libcurl reads them), or nothing when the text is no date.
std::optional<std::time_t> parse_http_date(std::string_view text);

}  // namespace brevora::curl
