/*
 * Maps method indexes to their request-line names, turning any index outside the eight entries of
 * the table into kHttpGet before the lookup.
 */
#include "net/http_method.h"

#include <array>
#include <cstddef>

namespace brevora {
namespace {

// The order must match the HttpMethod values, because the index is used directly as the position
// in this table.
constexpr std::array<std::string_view, 8> kMethodTexts = {
    "GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT",
};

}  // namespace

int checked_http_method(int method) {
    return method >= 0 && method < static_cast<int>(kMethodTexts.size()) ? method : kHttpGet;
}

std::string_view http_method_text(int method) {
    return kMethodTexts[static_cast<std::size_t>(checked_http_method(method))];
}

}  // namespace brevora
