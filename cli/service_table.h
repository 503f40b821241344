#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/chain/chain_follower.h"
#include "cli/chain/hop_fetch.h"
#include "cli/service_reply.h"

namespace brevora::cli {

// A shortening service as the command line names it.
struct ServiceEntry {
    std::string_view name;
    std::string_view endpoint;  // the built-in scheme and host
};

// The window's three (tencent, sina, keyed), then the keyless public ones.
std::span<const ServiceEntry> service_table();
const ServiceEntry* find_service(std::string_view name);

// Asks a service for a short link to a long address (UTF-8) and reads its reply: the
// window's services send exactly the window's requests, built by the window's code and
// made by the typed client (Sina's through the session client), within what is left of
// the deadline; a timeout at it gives the deadline's reason.
ShortLinkReading shorten_with(const ServiceEntry& service, std::string_view long_address,
                              std::string_view endpoint, std::string_view account_key,
                              const NetworkSettings& settings, const InputDeadline& deadline);

}  // namespace brevora::cli
