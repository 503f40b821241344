#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/chain/chain_follower.h"
#include "cli/chain/hop_fetch.h"
#include "cli/service_reply.h"
#include "services/service_answer.h"

namespace brevora::cli {

// The encoded long address, the endpoint (built-in or --endpoint) and the account key (the
// keyed service's; the others take none).
struct ServiceRequest {
    std::string_view address;
    std::string_view endpoint;
    std::string_view account_key;
};

// A shortening service as the command line names it: the one list that `services`,
// `shorten`, its --help and the manual's test read.
struct ServiceEntry {
    std::string_view name;
    std::string_view endpoint;  // the built-in scheme and host
    // How to ask it.
    ServiceAnswer (*ask)(const ServiceEntry& service, const ServiceRequest& request,
                         const ServiceSettings& settings);
    // How to read its reply into a short link or why there is none.
    Result<std::string> (*read)(int status, const ServiceReply& reply);
};

// The window's three (tencent, sina, keyed), then the keyless public ones.
std::span<const ServiceEntry> service_table();
const ServiceEntry* find_service(std::string_view name);
// "tencent, sina, keyed, isgd, vgd, tinyurl or dagd": the names for a person to read.
std::string service_names();

// Asks a service for a short link to a long address (UTF-8) and reads its reply: the
// window's services send exactly the window's requests, built by the window's code and
// made by the typed client (Sina's through the session client), within what is left of
// the deadline; a timeout at it gives the deadline's reason (code kCutByMaxTime).
ShortLinkReading shorten_with(const ServiceEntry& service, std::string_view long_address,
                              std::string_view endpoint, std::string_view account_key,
                              const NetworkSettings& settings, const InputDeadline& deadline);

}  // namespace brevora::cli
