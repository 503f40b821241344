// The window program's way into the part of the HTTP layer that runs libcurl and OpenSSL:
// the functions of that part that the program calls are defined here, each calling the
// same function of the private shared module (platform/http/http_module.h), which is
// opened on the first call, that is at the first request.
//
// Loading and relocating libcurl, OpenSSL and the two dozen libraries libcurl brings with
// it (GnuTLS, Kerberos, LDAP, SSH, IDN ...) took more processor time than anything else the
// window needed before it could show, and a window that makes no request never needs them.
// The program does not link them: only the module does, and the tests check that neither
// is named in the program nor loaded before its first request. A module that cannot be
// opened ends the program with the loader's message, as a missing library did at start.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "platform/http/base64.h"
#include "platform/http/http_module.h"

namespace brevora {
namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "brevora: %s\n", what.c_str());
    std::abort();
}

// The module lies at the same place relative to the program in the build tree and where
// it is installed (BREVORA_HTTP_MODULE: a path relative to the program's folder).
std::string module_path() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        fail("cannot tell where the program lies: " + error.message());
    }
    return (program.parent_path() / BREVORA_HTTP_MODULE).string();
}

const curl::ModuleFunctions& module() {
    static const curl::ModuleFunctions* const functions = [] {
        // Never closed: its functions serve the rest of the run.
        void* library = dlopen(module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
        void* entry = library != nullptr ? dlsym(library, kHttpModuleEntry) : nullptr;
        if (entry == nullptr) {
            const char* why = dlerror();
            fail(why != nullptr ? why : "the HTTP module has no entry point");
        }
        const auto* table = reinterpret_cast<const curl::ModuleFunctions* (*)()>(entry)();
        if (table->size != sizeof(curl::ModuleFunctions)) {
            fail("the HTTP module is of another build than the program");
        }
        return table;
    }();
    return *functions;
}

}  // namespace

namespace curl {

bool http_and_https_available() {
    return module().http_and_https_available();
}

TransferFailure open_request(RequestOptions& options, std::string_view method,
                             std::string_view url) {
    return module().open_request(options, method, url);
}

bool set_request_header(HeaderLines& headers, std::string_view name, std::string_view value) {
    return module().set_request_header(headers, name, value);
}

TransferRequest build_transfer_request(const RequestOptions& options, Bytes body) {
    return module().build_transfer_request(options, std::move(body));
}

TransferResult perform(const TransferRequest& request) {
    return module().perform(request);
}

bool valid_header(std::string_view name, std::string_view value) {
    return module().valid_header(name, value);
}

bool valid_method(std::string_view method) {
    return module().valid_method(method);
}

void add_trusted_ca_file(std::string pem_path) {
    module().add_trusted_ca_file(std::move(pem_path));
}

std::string encode_url_bytes(std::string_view utf8) {
    return module().encode_url_bytes(utf8);
}

std::optional<HttpUrl> parse_http_url(std::string_view url) {
    return module().parse_http_url(url);
}

std::string compose_http_url(bool secure, std::string_view host, std::uint16_t port,
                             std::string_view object_name) {
    return module().compose_http_url(secure, host, port, object_name);
}

std::optional<std::string> select_proxy(std::string_view proxy_list, bool secure) {
    return module().select_proxy(proxy_list, secure);
}

}  // namespace curl

Text base64_encode(const Bytes& data) {
    return module().base64_encode(data);
}

}  // namespace brevora
