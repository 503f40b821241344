#include "net/location_header.h"

#include "text/text_primitives.h"

namespace brevora {

Text location_header(std::string_view response_headers) {
    constexpr std::string_view kName = "Location";
    for (std::string_view line : split(response_headers, "\r\n")) {
        const std::size_t colon = line.find(':');
        if (colon != kName.size() || search(line, kName, 1, true) != 1) {
            continue;
        }
        std::string_view value = line.substr(colon + 1);
        if (value.starts_with(' ')) {
            value.remove_prefix(1);
        }
        return Text(value);
    }
    return {};
}

}  // namespace brevora
