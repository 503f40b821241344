#include "platform/http/http_date.h"

#include <curl/curl.h>

#include <string>

namespace brevora::curl {

std::optional<std::time_t> parse_http_date(std::string_view text) {
    const std::string terminated(text);  // curl_getdate reads up to a NUL
    const std::time_t time = curl_getdate(terminated.c_str(), nullptr);
    if (time == -1) {
        return std::nullopt;
    }
    return time;
}

}  // namespace brevora::curl
