#include "cli/service_table.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "cli/chain/failure_text.h"
#include "platform/charset/codepage.h"
#include "services/keyless_services.h"
#include "services/service_exchange.h"
#include "services/shortening_services.h"

namespace brevora::cli {
namespace {

constexpr std::array<ServiceEntry, 3> kWindowServices = {{
    {"tencent", kTencentEndpoint},
    {"sina", kSinaEndpoint},
    {"keyed", kKeyedEndpoint},
}};

std::vector<ServiceEntry> all_services() {
    std::vector<ServiceEntry> all(kWindowServices.begin(), kWindowServices.end());
    for (const KeylessService& service : keyless_services()) {
        all.push_back({service.name, service.endpoint});
    }
    return all;
}

// The services read their replies from as much as the typed client keeps of them.
static_assert(kServiceReplyBytes == kServiceReplyPrefixBytes);

// The window's requests, made by the typed client: no automation object, no Text.
ServiceSettings service_settings(const NetworkSettings& settings) {
    return {.timeout_seconds = settings.timeout_seconds,
            .proxy = settings.proxy,
            .certificates = settings.insecure ? CertificateCheck::ignore : CertificateCheck::verify,
            .client = ServiceClient::typed};
}

// Bodies come back as the window reads them: the request's bytes up to a NUL, Sina's page
// decoded into Text.
ShortLinkReading read_answer(std::string_view name, const ServiceAnswer& answer) {
    if (answer.failure != TransferFailure::none) {
        return {{}, std::string(failure_text(answer.failure))};
    }
    if (answer.cut && name != "keyed") {
        // The first 64 KiB of a longer text may look like an address and still be none.
        return {{}, "reply longer than 64 KiB"};
    }
    if (name == "sina") {
        return read_cut_link(answer.status, text_to_utf8(sina_link_in_page(answer.text)),
                             text_to_utf8(answer.text));
    }
    if (name == "keyed") {
        return read_keyed_reply(answer.status, answer.text);
    }
    return read_plain_reply(answer.status, answer.text);
}

}  // namespace

std::span<const ServiceEntry> service_table() {
    static const std::vector<ServiceEntry> table = all_services();
    return table;
}

const ServiceEntry* find_service(std::string_view name) {
    const auto table = service_table();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const ServiceEntry& entry) { return entry.name == name; });
    return found == table.end() ? nullptr : &*found;
}

ShortLinkReading shorten_with(const ServiceEntry& service, std::string_view long_address,
                              std::string_view endpoint, std::string_view account_key,
                              const NetworkSettings& settings, const InputDeadline& deadline) {
    const std::string address = encoded_utf8_address(long_address);
    ServiceSettings network = service_settings(settings);
    // At least 1 ms: 0 would mean no bound.
    network.total_timeout_ms =
        static_cast<int>(std::max<std::int64_t>(deadline.remaining().count(), 1));
    ServiceAnswer answer;
    if (service.name == "tencent") {
        answer = ask_tencent(address, endpoint, network);
    } else if (service.name == "sina") {
        answer = ask_sina(address, endpoint, network);
    } else if (service.name == "keyed") {
        answer = ask_keyed(address, endpoint, account_key, network);
    } else {
        const auto keyless = keyless_services();
        const auto found = std::find_if(keyless.begin(), keyless.end(), [&](const auto& entry) {
            return entry.name == service.name;
        });
        if (found == keyless.end()) {
            return {{}, "unknown service"};
        }
        answer = ask_keyless(*found, address, endpoint, network);
    }
    ShortLinkReading reading = read_answer(service.name, answer);
    if (timed_out(answer.failure) && deadline.remaining() < kDeadlineSlack) {
        reading.error = deadline.reason();
    }
    reading.status = answer.status;
    return reading;
}

}  // namespace brevora::cli
