/*
 * Turns text into an address that may be requested: read_requestable reads it, requestable sorts
 * the reading into an http or https address or a reason, and serialised_address gives only the
 * href.
 */
#include "cli/chain/address_reading.h"

namespace brevora::cli {

AddressReading read_requestable(std::string_view text, const WebAddress* base) {
    return requestable(read_web_address(text, base));
}

AddressReading requestable(std::optional<WebAddress> address) {
    AddressReading reading;
    if (!address) {
        reading.reason = kInvalidAddress;
    } else if (!address->is_http()) {
        reading.reason = "refused scheme (" + address->scheme + ")";
    } else {
        reading.address = std::move(address);
    }
    return reading;
}

std::optional<std::string> serialised_address(std::string_view text) {
    std::optional<WebAddress> address = read_web_address(text);
    // Any scheme other than http and https gives nothing here, and no reason is kept.
    if (!address || !address->is_http()) {
        return std::nullopt;
    }
    return std::move(address->href);
}

}  // namespace brevora::cli
