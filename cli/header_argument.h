#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace brevora::cli {

// One -H/--header argument, read as curl reads it: "Name: value" sends that line (the
// blanks around the value dropped), "Name:" with nothing after the colon removes the
// default line of that name.
struct HeaderArgument {
    std::string name;
    std::string value;  // empty: remove
};

// The failure of text that cannot go into a request as a header line or value.
inline constexpr std::string_view kBadHeader = "bad_header";

// The name must be an HTTP token and the value hold no control character but a tab: a CR
// or LF would smuggle a line of its own into the request. Fails with kBadHeader.
Result<HeaderArgument> read_header_argument(std::string_view argument);

// Whether a -A/--user-agent text can be sent as a header value; fails with kBadHeader.
Result<void> check_user_agent(std::string_view text);

}  // namespace brevora::cli
