#include "cli/header_argument.h"

#include <algorithm>

#include "platform/charset/ascii.h"
#include "platform/http/curl_transfer.h"
#include "text/control_escape.h"

namespace brevora::cli {
namespace {

// A field value is visible characters, blanks and bytes of 0x80 on (UTF-8, or whatever the
// server reads them as); no C0 control but the tab, no DEL.
bool valid_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7f;
    });
}

Failure refused(std::string why) {
    return Failure{std::string(kBadHeader), std::move(why)};
}

}  // namespace

Result<HeaderArgument> read_header_argument(std::string_view argument) {
    const std::size_t colon = argument.find(':');
    if (colon == std::string_view::npos) {
        return refused("'" + escape_controls(argument) + "' is no 'Name: value' line");
    }
    const std::string_view name = argument.substr(0, colon);
    // A field name is a token, the same characters as a method's.
    if (!curl::valid_method(name)) {
        return refused("'" + escape_controls(name) + "' is no header name");
    }
    const std::string_view value = trim_ascii_blanks(argument.substr(colon + 1));
    if (!valid_value(value)) {
        return refused("the value of " + std::string(name) + " holds a control character");
    }
    return HeaderArgument{std::string(name), std::string(value)};
}

Result<void> check_user_agent(std::string_view text) {
    if (!valid_value(text)) {
        return refused("the user agent holds a control character");
    }
    return {};
}

}  // namespace brevora::cli
