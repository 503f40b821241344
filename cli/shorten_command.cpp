/*
 * Declares, checks and runs the shorten subcommand. add_shorten_options registers the options on
 * the parser. check_shorten_options must then run on the parsed values: it validates the service
 * and the endpoint and reads --key-file into the key, and run_shorten relies on all of this.
 * run_shorten settles the service, the endpoint origin and the account key once. It then shortens
 * each input under its own deadline and turns each reading into an output record.
 */
#include "cli/shorten_command.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <optional>

#include "cli/batch_command.h"
#include "cli/option_values.h"
#include "cli/service_table.h"
#include "services/service_endpoints.h"
#include "text/url_encode.h"
#include "text/web_address.h"

namespace brevora::cli {
namespace {

constexpr const char* kKeyEnvironment = "BREVORA_KEYED_KEY";

// The scheme, host and port of an endpoint as written: whatever path follows is dropped.
std::string origin_of(const std::string& endpoint) {
    const std::size_t authority = endpoint.find("://");
    const std::size_t path = endpoint.find_first_of("/?#", authority + 3);
    return endpoint.substr(0, path);
}

// A key a person gave goes into the query percent-encoded: "a&b#c d" as it is would end
// the key at "&" and the request at "#". The built-in key goes as the window sends it.
std::string account_key(const ShortenOptions& options) {
    // --key, or the key read from --key-file into the same field, takes precedence over the
    // environment. Both are percent-encoded with unreserved characters kept.
    if (!options.key.empty()) {
        return url_encode(options.key, /*keep_unreserved=*/true);
    }
    const char* from_environment = std::getenv(kKeyEnvironment);
    // An empty variable counts as unset and falls through to the built-in key.
    if (from_environment != nullptr && *from_environment != '\0') {
        return url_encode(from_environment, /*keep_unreserved=*/true);
    }
    return std::string(kKeyedAccountKey);
}

}  // namespace

void add_shorten_options(CLI::App& command, ShortenOptions& options) {
    // The service list in the help text comes from service_names, so it always follows the table.
    command
        .add_option("-s,--service", options.service,
                    "the service: " + service_names() + " (default tencent)")
        ->option_text("NAME");
    command
        .add_option("--endpoint", options.endpoint, "another scheme, host and port for the service")
        ->option_text("URL");
    command
        .add_option("--key", options.key,
                    "account key of the keyed service (else --key-file, else BREVORA_KEYED_KEY)")
        ->option_text("KEY");
    command
        .add_option("--key-file", options.key_file,
                    "read the account key from the first line of this file, so that it does "
                    "not show in the process list")
        ->option_text("FILE");
    // 86400 is the upper bound handed to add_seconds_option, matching the range the help text
    // states.
    add_seconds_option(command, "--max-time", options.max_time,
                       "the whole exchange of one input (not sina's: --timeout bounds it), "
                       "0.001 to 86400 (default 60)",
                       86400);
}

Result<void> check_shorten_options(const CLI::App& command, ShortenOptions& options) {
    // The --key/--key-file conflict in kShortenRules is checked first, so when both are given the
    // key file is never read.
    if (Result<void> rules = check_option_rules(command, kShortenRules); !rules) {
        return rules;
    }
    // An unknown name is refused here, which is what lets run_shorten dereference the result of
    // find_service without a check.
    if (find_service(options.service) == nullptr) {
        return Failure{std::string(kBadOptionValue),
                       "unknown service: " + options.service + " (see brevora-cli services)"};
    }
    const std::optional<WebAddress> endpoint = read_web_address(options.endpoint);
    // A non-empty endpoint must contain "://", which origin_of relies on. It must also read as a
    // web address, and that address must be http or https.
    if (!options.endpoint.empty() &&
        (options.endpoint.find("://") == std::string::npos || !endpoint || !endpoint->is_http())) {
        return Failure{std::string(kBadOptionValue),
                       "--endpoint: not an http or https address: " + options.endpoint};
    }
    // This tests the option's count rather than the field's emptiness, so the file is read
    // whenever the option was given, even with an empty value.
    if (command.count("--key-file") > 0) {
        Result<std::string> key = first_line_of_file(options.key_file);
        if (!key) {
            // One message for either cause: the code tells them apart.
            return Failure{key.failure().code,
                           "--key-file: no key on the first line of " + options.key_file};
        }
        // The file's key fills options.key, which the conflict rule has kept free of --key.
        // account_key later encodes it like a typed key.
        options.key = std::move(*key);
    }
    return {};
}

int run_shorten(const CommonOptions& common, const ShortenOptions& options) {
    // Dereferenced without a check, because check_shorten_options has already refused an unknown
    // service.
    const ServiceEntry& service = *find_service(options.service);
    const std::string endpoint =
        options.endpoint.empty() ? std::string(service.endpoint) : origin_of(options.endpoint);
    const std::string key = account_key(options);
    const NetworkSettings settings{
        .timeout = common.timeout, .proxy = common.proxy, .insecure = common.insecure};
    return run_over_inputs(common, [&](const InputItem& item) {
        // Each input gets a fresh deadline, so --max-time bounds one input's exchange, not the
        // whole run.
        const InputDeadline deadline(options.max_time);
        ShortLinkReading reading =
            shorten_with(service, item.address, endpoint, key, settings, deadline);
        Record record;
        record.input = item.text;
        // A failed reading fills error with the failure's words rather than its code. The status
        // is recorded either way, and it is 0 when no reply came.
        if (reading.link) {
            record.result = std::move(*reading.link);
        } else {
            record.error = reading.link.failure().words;
        }
        record.status = reading.status;
        return record;
    });
}

}  // namespace brevora::cli
