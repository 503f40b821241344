/*
 * Builds the table of shortening services the command line offers and runs one shortening through
 * it. Each ServiceEntry pairs an ask function, which makes the exchange, with a read function,
 * which turns the reply into a link or a Failure. shorten_with encodes the address, sets the
 * timeouts, calls ask and then read, and rewords a timeout at the input's deadline as
 * kCutByMaxTime. The table is built once, on the first call to service_table: three fixed entries
 * followed by one entry per keyless service. find_service and service_names both read that table.
 */
#include "cli/service_table.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "cli/chain/exchange.h"
#include "platform/charset/codepage.h"
#include "platform/http/transfer_failure.h"
#include "services/keyless_services.h"
#include "services/service_exchange.h"
#include "services/shortening_services.h"

namespace brevora::cli {
namespace {

// The first 64 KiB of a longer text may look like an address and still be none.
constexpr std::string_view kReplyCut = "reply longer than 64 KiB";

// Shared by the plain and page readers when the exchange kept only part of the reply. A cut text
// is refused before any address check, because its first part could pass as a link.
Failure reply_too_long() {
    return {std::string(kReplyTooLong), std::string(kReplyCut)};
}

// Bodies come back as the window reads them: the request's bytes up to a NUL, Sina's page
// decoded into Text.
Result<std::string> read_plain(int status, const ServiceReply& reply) {
    if (reply.cut) {
        return reply_too_long();
    }
    return read_plain_reply(status, reply.text);
}

// The link is cut out of the page text before either text is converted to UTF-8. The whole page is
// passed as well, so read_cut_link can quote it when no link was found.
Result<std::string> read_sina(int status, const ServiceReply& reply) {
    if (reply.cut) {
        return reply_too_long();
    }
    return read_cut_link(status, text_to_utf8(sina_link_in_page(reply.text)),
                         text_to_utf8(reply.text));
}

// A keyed reply is JSON, read within its own bounds however long it is.
Result<std::string> read_keyed(int status, const ServiceReply& reply) {
    // There is no cut check here. read_keyed_reply limits its own reading to kServiceReplyBytes
    // and kMaxReplyDepth, so a long JSON reply whose url member lies within that part still yields
    // a link.
    return read_keyed_reply(status, reply.text);
}

// These adapters turn the uniform ask signature into each service's own call. Only the keyless
// adapter uses the entry, because it needs the entry to find its service.
ServiceAnswer ask_tencent_service(const ServiceEntry&, const ServiceRequest& request,
                                  const ServiceSettings& settings) {
    return ask_tencent(request.address, request.endpoint, settings);
}

ServiceAnswer ask_sina_service(const ServiceEntry&, const ServiceRequest& request,
                               const ServiceSettings& settings) {
    return ask_sina(request.address, request.endpoint, settings);
}

ServiceAnswer ask_keyed_service(const ServiceEntry&, const ServiceRequest& request,
                                const ServiceSettings& settings) {
    return ask_keyed(request.address, request.endpoint, request.account_key, settings);
}

ServiceAnswer ask_keyless_service(const ServiceEntry& service, const ServiceRequest& request,
                                  const ServiceSettings& settings) {
    // The keyless service is found by matching the entry's name against keyless_services(), the
    // same list from which all_services took the keyless entries' names.
    const auto keyless = keyless_services();
    const auto found = std::find_if(keyless.begin(), keyless.end(),
                                    [&](const auto& entry) { return entry.name == service.name; });
    return ask_keyless(*found, request.address, request.endpoint, settings);
}

// The three fixed entries come first and the keyless ones follow in keyless_services() order.
// services_listing prints in this order and service_names joins in it. Every keyless entry reads
// its reply as plain text.
std::vector<ServiceEntry> all_services() {
    std::vector<ServiceEntry> all{
        {.name = "tencent",
         .endpoint = kTencentEndpoint,
         .ask = ask_tencent_service,
         .read = read_plain},
        {.name = "sina", .endpoint = kSinaEndpoint, .ask = ask_sina_service, .read = read_sina},
        {.name = "keyed", .endpoint = kKeyedEndpoint, .ask = ask_keyed_service, .read = read_keyed},
    };
    for (const KeylessService& service : keyless_services()) {
        all.push_back({.name = service.name,
                       .endpoint = service.endpoint,
                       .ask = ask_keyless_service,
                       .read = read_plain});
    }
    return all;
}

// The services read their replies from as much as the typed client keeps of them.
static_assert(kServiceReplyBytes == kServiceReplyPrefixBytes);

// The window's requests, made by the typed client: no automation object, no Text.
ServiceSettings service_settings(const NetworkSettings& settings) {
    // Turns the command-line network settings into the exchange's: the per-request timeout bounded
    // by bound_ms, --insecure switching the certificate check off, and the typed client.
    // total_timeout_ms is not set here; shorten_with sets it for each input.
    return {.timeout_ms = bound_ms(settings.timeout),
            .proxy = settings.proxy,
            .certificates = settings.insecure ? CertificateCheck::ignore : CertificateCheck::verify,
            .client = ServiceClient::typed};
}

}  // namespace

std::span<const ServiceEntry> service_table() {
    // A function-local static is initialised once, even under concurrent first calls, and lives
    // for the rest of the program. That keeps the returned span and the pointers from find_service
    // valid.
    static const std::vector<ServiceEntry> table = all_services();
    return table;
}

const ServiceEntry* find_service(std::string_view name) {
    const auto table = service_table();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const ServiceEntry& entry) { return entry.name == name; });
    // Returns a pointer into the static table, or null for an unknown name. The match is exact and
    // case-sensitive, so "Tencent" is unknown.
    return found == table.end() ? nullptr : &*found;
}

std::string service_names() {
    const auto table = service_table();
    std::string names;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Separators depend on position: none before the first name, " or " before the last, and
        // ", " elsewhere. The names a, b, c give "a, b or c", two names give "a or b", and a
        // single name stands alone.
        names.append(i == 0 ? "" : i + 1 == table.size() ? " or " : ", ").append(table[i].name);
    }
    return names;
}

ShortLinkReading shorten_with(const ServiceEntry& service, std::string_view long_address,
                              std::string_view endpoint, std::string_view account_key,
                              const NetworkSettings& settings, const InputDeadline& deadline) {
    // The long address is encoded once here, and that encoded form is what the service is asked
    // with.
    const std::string address = encoded_utf8_address(long_address);
    ServiceSettings network = service_settings(settings);
    // The whole-exchange bound is whatever remains of this input's deadline at the moment of
    // asking, not the full --max-time.
    network.total_timeout_ms = bound_ms(deadline.remaining());
    const ServiceAnswer answer = service.ask(
        service, {.address = address, .endpoint = endpoint, .account_key = account_key}, network);
    if (answer.reply) {
        // A reply of any status goes to the service's reader, and the status is reported whether
        // or not a link came out.
        return {.link = service.read(answer.status, *answer.reply), .status = answer.status};
    }
    const Failure& failure = answer.reply.failure();
    // Some failed exchanges have a code naming a transfer failure that the deadline reports as its
    // own cut. Those are reworded as kCutByMaxTime with the deadline's reason, so the output names
    // the --max-time bound. Any other failure passes through unchanged, with the exchange's
    // status.
    if (const std::optional<TransferFailure> timeout = transfer_failure_named(failure.code);
        timeout && deadline.cut(*timeout)) {
        return {.link = Failure{std::string(kCutByMaxTime), deadline.reason()},
                .status = answer.status};
    }
    return {.link = failure, .status = answer.status};
}

}  // namespace brevora::cli
