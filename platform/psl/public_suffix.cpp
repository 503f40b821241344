#include "platform/psl/public_suffix.h"

#include <libpsl.h>

#include <memory>

namespace brevora::psl {
namespace {

struct ContextCloser {
    void operator()(psl_ctx_t* context) const { psl_free(context); }
};

// psl_latest() takes whichever is newer, the system's file or the built-in list, and falls
// back to the built-in one when the file is missing or unreadable; null only when memory
// ran out.
const psl_ctx_t* suffix_list() {
    static const std::unique_ptr<psl_ctx_t, ContextCloser> list(psl_latest(nullptr));
    return list.get();
}

}  // namespace

std::string registrable_domain(std::string_view host) {
    const psl_ctx_t* list = suffix_list();
    if (list == nullptr || host.empty()) {
        return {};
    }
    const std::string name(host);  // libpsl reads up to a terminating zero
    const char* domain = psl_registrable_domain(list, name.c_str());
    return domain != nullptr ? std::string(domain) : std::string();
}

}  // namespace brevora::psl
