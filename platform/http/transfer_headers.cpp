#include "platform/http/transfer_headers.h"

#include <algorithm>
#include <string>

#include "platform/charset/ascii_case.h"

namespace brevora::curl {
namespace {

bool has_header(const TransferRequest& request, std::string_view name) {
    return std::any_of(request.headers.begin(), request.headers.end(), [&](const auto& header) {
        return equal_ignoring_ascii_case(header.first, name);
    });
}

}  // namespace

bool build_headers(const TransferRequest& request, bool secure, HeaderList& server,
                   HeaderList& proxy) {
    for (const auto& [name, value] : request.headers) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        if (equal_ignoring_ascii_case(name, "Proxy-Authorization")) {
            if (request.proxy.empty()) {
                continue;
            }
            if (secure) {
                if (!append(proxy, line)) {
                    return false;
                }
                continue;
            }
        }
        if (!append(server, line)) {
            return false;
        }
    }
    for (const char* name : {"Accept", "Content-Type", "Expect"}) {
        if (!has_header(request, name) && !append(server, std::string(name) + ":")) {
            return false;
        }
    }
    return true;
}

bool valid_header(std::string_view name, std::string_view value) {
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    const bool name_ok = !name.empty() && std::none_of(name.begin(), name.end(), [&](char c) {
        return control(c) || c == ':' || c == ' ' || c == ';' ||
               static_cast<unsigned char>(c) >= 0x80;
    });
    const bool value_ok = std::none_of(value.begin(), value.end(),
                                       [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return name_ok && value_ok;
}

bool valid_method(std::string_view method) {
    constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return !method.empty() && std::all_of(method.begin(), method.end(), [&](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               kSymbols.find(c) != std::string_view::npos;
    });
}

}  // namespace brevora::curl
