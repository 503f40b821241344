/*
 * Finds a header's value by its exact name, ignoring ASCII case, in a block of "\r\n"-separated
 * lines; location_header applies this to Location.
 */
#include "net/location_header.h"

#include "text/text_primitives.h"

namespace brevora {

Text named_header_value(std::string_view response_headers, std::string_view name) {
    for (std::string_view line : split(response_headers, "\r\n")) {
        const std::size_t colon = line.find(':');
        // The colon must sit right after the name, so "Content-Location: x" (colon at 16) never
        // matches "Location" (8 bytes).
        if (colon != name.size() || search(line, name, 1, true) != 1) {
            continue;
        }
        std::string_view value = line.substr(colon + 1);
        // Only one space is removed, so "Location:  /a" gives " /a".
        if (value.starts_with(' ')) {
            value.remove_prefix(1);
        }
        return Text(value);
    }
    return {};
}

Text location_header(std::string_view response_headers) {
    return named_header_value(response_headers, "Location");
}

}  // namespace brevora
