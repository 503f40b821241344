#include "cli/shorten_command.h"

#include <CLI/CLI.hpp>
#include <cstdlib>

#include "cli/batch_command.h"
#include "cli/service_table.h"
#include "platform/http/curl_url.h"
#include "services/service_endpoints.h"

namespace brevora::cli {
namespace {

constexpr const char* kKeyEnvironment = "BREVORA_KEYED_KEY";

// The scheme, host and port of an endpoint as written: whatever path follows is dropped.
std::string origin_of(const std::string& endpoint) {
    const std::size_t authority = endpoint.find("://");
    const std::size_t path = endpoint.find_first_of("/?#", authority + 3);
    return endpoint.substr(0, path);
}

std::string account_key(const ShortenOptions& options) {
    if (!options.key.empty()) {
        return options.key;
    }
    const char* from_environment = std::getenv(kKeyEnvironment);
    if (from_environment != nullptr && *from_environment != '\0') {
        return from_environment;
    }
    return std::string(kKeyedAccountKey);
}

}  // namespace

void add_shorten_options(CLI::App& command, ShortenOptions& options) {
    command
        .add_option("-s,--service", options.service,
                    "the service, one of those 'brevora-cli services' lists (default tencent)")
        ->option_text("NAME");
    command
        .add_option("--endpoint", options.endpoint, "another scheme, host and port for the service")
        ->option_text("URL");
    command
        .add_option("--key", options.key,
                    "account key of the keyed service (else BREVORA_KEYED_KEY)")
        ->option_text("KEY");
}

std::optional<std::string> check_shorten_options(const ShortenOptions& options) {
    if (find_service(options.service) == nullptr) {
        return "unknown service: " + options.service + " (see brevora-cli services)";
    }
    if (!options.endpoint.empty() && (options.endpoint.find("://") == std::string::npos ||
                                      !curl::parse_http_url(options.endpoint))) {
        return "--endpoint: not an http or https address: " + options.endpoint;
    }
    return std::nullopt;
}

int run_shorten(const CommonOptions& common, const ShortenOptions& options) {
    const ServiceEntry& service = *find_service(options.service);
    const std::string endpoint =
        options.endpoint.empty() ? std::string(service.endpoint) : origin_of(options.endpoint);
    const std::string key = account_key(options);
    const NetworkSettings settings{common.timeout_seconds, common.proxy, common.insecure};
    return run_over_inputs(common, [&](const InputItem& item) {
        ShortLinkReading reading = shorten_with(service, item.address, endpoint, key, settings);
        return Record{
            item.text, std::move(reading.link), reading.status, {}, std::move(reading.error)};
    });
}

}  // namespace brevora::cli
