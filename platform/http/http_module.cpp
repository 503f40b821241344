// The entry point of the shared module the window program opens at its first request.
#include "platform/http/http_module.h"

#include "platform/http/base64.h"

// Returns a pointer to a static table, so it stays valid while the module is loaded. The caller
// compares size with its own sizeof before using any entry.
extern "C" __attribute__((visibility("default"))) const brevora::curl::ModuleFunctions*
brevora_http_module() {
    using namespace brevora;
    // The designated initializers must follow the struct's member order, and every function
    // pointer is bound when the module is built.
    static constexpr curl::ModuleFunctions kFunctions = {
        .size = sizeof(curl::ModuleFunctions),
        .http_and_https_available = curl::http_and_https_available,
        .open_request = curl::open_request,
        .set_request_header = curl::set_request_header,
        .build_transfer_request = curl::build_transfer_request,
        .perform = curl::perform,
        .valid_header = curl::valid_header,
        .valid_method = curl::valid_method,
        .add_trusted_ca_file = curl::add_trusted_ca_file,
        .encode_url_bytes = curl::encode_url_bytes,
        .parse_http_url = curl::parse_http_url,
        .compose_http_url = curl::compose_http_url,
        .select_proxy = curl::select_proxy,
        .base64_encode = base64_encode,
    };
    return &kFunctions;
}
