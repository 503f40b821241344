/*
 * Writes one Record as a single line of JSON with the keys input, result, status, hops and error,
 * in that order. Each hop carries its url, status and location, and the line ends with a newline.
 */
#include "cli/output_format.h"

#include <nlohmann/json.hpp>

namespace brevora::cli {
namespace {

// A status of 0 (no response), or any value below it, is written as null rather than as a number.
nlohmann::ordered_json status_value(int status) {
    return status > 0 ? nlohmann::ordered_json(status) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string json_line(const Record& record) {
    nlohmann::ordered_json hops = nlohmann::ordered_json::array();
    for (const Hop& hop : record.hops) {
        hops.push_back({{"url", hop.url},
                        {"status", status_value(hop.status)},
                        {"location", hop.location.empty() ? nlohmann::ordered_json(nullptr)
                                                          : nlohmann::ordered_json(hop.location)}});
    }
    // An empty result, an empty hop location and an absent error all become null, so a reader
    // tests for null and never for an empty string.
    const nlohmann::ordered_json line = {
        {"input", record.input},
        {"result", record.result.empty() ? nlohmann::ordered_json(nullptr)
                                         : nlohmann::ordered_json(record.result)},
        {"status", status_value(record.status)},
        {"hops", std::move(hops)},
        {"error",
         record.error ? nlohmann::ordered_json(*record.error) : nlohmann::ordered_json(nullptr)},
    };
    // Servers send bytes that are not UTF-8; they become U+FFFD rather than end the run.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace brevora::cli
