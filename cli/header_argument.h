#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevora::cli {

// One -H/--header argument, read as curl reads it: "Name: value" sends that line (the
// blanks around the value dropped), "Name:" with nothing after the colon removes the
// default line of that name.
struct HeaderArgument {
    std::string name;
    std::string value;  // empty: remove
    // Why the argument is no header line; the name and value are then empty.
    std::optional<std::string> error;
};

// The name must be an HTTP token and the value hold no control character but a tab: a CR
// or LF would smuggle a line of its own into the request.
HeaderArgument read_header_argument(std::string_view argument);

// Why a -A/--user-agent text cannot be sent as a header value, or nothing.
std::optional<std::string> user_agent_error(std::string_view text);

}  // namespace brevora::cli
