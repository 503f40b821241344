#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/web_address.h"

namespace brevora::cli {

inline constexpr std::string_view kInvalidAddress = "invalid address";

// An address read to be requested: the address, or why it cannot be.
struct AddressReading {
    std::optional<WebAddress> address;  // an http or https address, read in full
    // Otherwise: "invalid address", or "refused scheme (ftp)" for a scheme other than
    // http and https.
    std::string reason;
};

// `text` read as browsers read it (read_web_address), against `base` when given.
AddressReading read_requestable(std::string_view text, const WebAddress* base = nullptr);
// What read_web_address gave, judged as read_requestable judges it: for an address read
// once already, which is not read again.
AddressReading requestable(std::optional<WebAddress> address);

// The serialised form of an http or https address (href, fragment kept), or nothing.
std::optional<std::string> serialised_address(std::string_view text);

}  // namespace brevora::cli
