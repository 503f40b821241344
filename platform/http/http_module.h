#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/charset/text_types.h"
#include "platform/http/curl_transfer.h"
#include "platform/http/curl_url.h"

// The part of the HTTP layer that runs libcurl and OpenSSL (the brevora_curl library), as
// one table of its entry points. The command-line program and the tests link that part in;
// the window program reaches it through a private shared module built from it, which
// exports only brevora_http_module() and is opened at the first request
// (app/network_libraries_on_demand.cpp), so that showing the window loads neither library.
namespace brevora::curl {

struct ModuleFunctions {
    // sizeof(ModuleFunctions) of the build that made the module: a program never calls
    // into a module whose table is laid out otherwise.
    std::size_t size;
    bool (*http_and_https_available)();
    TransferFailure (*open_request)(RequestOptions& options, std::string_view method,
                                    std::string_view url);
    bool (*set_request_header)(HeaderLines& headers, std::string_view name,
                               std::string_view value);
    TransferRequest (*build_transfer_request)(const RequestOptions& options, Bytes body);
    TransferResult (*perform)(const TransferRequest& request);
    bool (*valid_header)(std::string_view name, std::string_view value);
    bool (*valid_method)(std::string_view method);
    void (*add_trusted_ca_file)(std::string pem_path);
    std::string (*encode_url_bytes)(std::string_view utf8);
    std::optional<HttpUrl> (*parse_http_url)(std::string_view url);
    std::string (*compose_http_url)(bool secure, std::string_view host, std::uint16_t port,
                                    std::string_view object_name);
    std::optional<std::string> (*select_proxy)(std::string_view proxy_list, bool secure);
    Text (*base64_encode)(const Bytes& data);
};

}  // namespace brevora::curl

// The module's one exported symbol.
extern "C" const brevora::curl::ModuleFunctions* brevora_http_module();
inline constexpr char kHttpModuleEntry[] = "brevora_http_module";
