#include "platform/http/transfer_headers.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/charset/ascii.h"

namespace brevora::curl {
namespace {

// The bytes a header name may not hold: controls, DEL, separators libcurl reads in a
// header line, and anything beyond ASCII.
constexpr std::array<bool, 256> kNotInName = [] {
    std::array<bool, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        table[byte] = byte < 0x20 || byte >= 0x7F || byte == ':' || byte == ' ' || byte == ';';
    }
    return table;
}();

}  // namespace

bool sends_body(const TransferRequest& request) {
    return request.method != "HEAD" &&
           (request.method == "POST" || request.method == "PUT" || !request.body.empty());
}

bool build_headers(const TransferRequest& request, HeaderList& server, HeaderList& proxy) {
    bool has_accept = false;
    bool has_content_type = false;
    bool has_expect = false;
    bool has_accept_encoding = false;
    std::string line;
    for (const auto& [name, value] : request.headers) {
        has_accept = has_accept || equal_ignoring_ascii_case(name, "Accept");
        has_accept_encoding =
            has_accept_encoding || equal_ignoring_ascii_case(name, "Accept-Encoding");
        has_content_type = has_content_type || equal_ignoring_ascii_case(name, "Content-Type");
        has_expect = has_expect || equal_ignoring_ascii_case(name, "Expect");
        const bool for_proxy = equal_ignoring_ascii_case(name, "Proxy-Authorization");
        if (for_proxy && request.proxy.empty()) {
            continue;
        }
        line.assign(name).append(value.empty() ? ";" : ": ").append(value);
        if (!append(for_proxy ? proxy : server, line.c_str())) {
            return false;
        }
    }
    // libcurl's own Accept goes with every request, its Content-Type and Expect only with a
    // body: only those can need a blank.
    const bool body = sends_body(request);
    // Decoding turns libcurl's Accept-Encoding line on; a blank keeps it off the wire.
    if (request.decode_content && !has_accept_encoding && !append(server, "Accept-Encoding:")) {
        return false;
    }
    return (has_accept || append(server, "Accept:")) &&
           (!body || has_content_type || append(server, "Content-Type:")) &&
           (!body || has_expect || append(server, "Expect:"));
}

bool valid_header(std::string_view name, std::string_view value) {
    const auto in_name = [](char c) { return !kNotInName[static_cast<unsigned char>(c)]; };
    const auto in_value = [](char c) { return c != '\r' && c != '\n' && c != '\0'; };
    return !name.empty() && std::all_of(name.begin(), name.end(), in_name) &&
           std::all_of(value.begin(), value.end(), in_value);
}

bool valid_method(std::string_view method) {
    constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return !method.empty() && std::all_of(method.begin(), method.end(), [&](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               kSymbols.find(c) != std::string_view::npos;
    });
}

}  // namespace brevora::curl
