#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An absolute http or https address taken apart as its text stands, for cleaning and
// unwrapping: nothing is decoded or normalised, so that what is put back together is the
// address with only the removed parts missing.
namespace brevora {

struct AddressPieces {
    std::string_view base;  // scheme, authority and path: everything before "?" or "#"
    std::string_view host;  // as written, without userinfo, port or IPv6 brackets
    std::string_view path;  // from the first "/" after the authority; may be empty
    std::optional<std::string_view> query;     // after "?", up to "#"; none without "?"
    std::optional<std::string_view> fragment;  // after "#"; none without "#"
};

// Nothing when the text is not an absolute http or https address (scheme compared
// ignoring ASCII case).
std::optional<AddressPieces> address_pieces(std::string_view address);

// The fields of a query or fragment split at "&" as written: an "&" written "%26" inside a
// value never splits it. Empty fields stay (they are put back as they were).
std::vector<std::string_view> query_fields(std::string_view query);

// The name of one field (before the first "="), and its value (after it; empty when none).
std::string_view query_field_name(std::string_view field);
std::string_view query_field_value(std::string_view field);

// Percent-decoded bytes; with plus_is_space a "+" is a space, as in a form's query. A "%"
// not followed by two hex digits stays as it is.
std::string percent_decoded(std::string_view text, bool plus_is_space);

}  // namespace brevora
