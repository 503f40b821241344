/*
 * Holds the account-free shortening services as a fixed table and asks one of them by joining an
 * endpoint, the service's request path and an already encoded address into a single URL passed to
 * ask_service.
 */
#include "services/keyless_services.h"

#include <array>

#include "services/service_exchange.h"

namespace brevora {
namespace {

constexpr std::array kServices = {
    KeylessService{"isgd", "https://is.gd", "/create.php?format=simple&url="},
    KeylessService{"vgd", "https://v.gd", "/create.php?format=simple&url="},
    KeylessService{"tinyurl", "https://tinyurl.com", "/api-create.php?url="},
    KeylessService{"dagd", "https://da.gd", "/s?url="},
};

}  // namespace

std::span<const KeylessService> keyless_services() {
    return kServices;
}

// The host comes from the endpoint argument, not service.endpoint, so the caller chooses where the
// request goes; nothing is encoded here.
ServiceAnswer ask_keyless(const KeylessService& service, std::string_view encoded_address,
                          std::string_view endpoint, const ServiceSettings& settings) {
    return ask_service(
        std::string(endpoint) + std::string(service.request) + std::string(encoded_address),
        settings);
}

}  // namespace brevora
