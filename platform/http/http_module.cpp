// The entry point of the shared module the window program opens at its first request.
#include "platform/http/http_module.h"

#include "platform/http/base64.h"

extern "C" __attribute__((visibility("default"))) const brevora::curl::ModuleFunctions*
brevora_http_module() {
    using namespace brevora;
    static constexpr curl::ModuleFunctions kFunctions = {
        sizeof(curl::ModuleFunctions),
        curl::http_and_https_available,
        curl::open_request,
        curl::set_request_header,
        curl::build_transfer_request,
        curl::perform,
        curl::valid_header,
        curl::valid_method,
        curl::add_trusted_ca_file,
        curl::encode_url_bytes,
        curl::parse_http_url,
        curl::compose_http_url,
        curl::select_proxy,
        base64_encode,
    };
    return &kFunctions;
}
