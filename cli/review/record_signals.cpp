/*
 * Reads link signals over a record's chain of addresses and marks which of the `--fail-on` signals
 * it shows.
 */
#include "cli/review/record_signals.h"

#include "text/web_address.h"

namespace brevora::cli {

bool on_shortener_host(std::string_view address, const ShortenerList& shorteners) {
    const std::optional<WebAddress> read = read_web_address(address);
    return read && read->read_in_full && shorteners.holds(read->host);
}

std::vector<std::string> chain_addresses(const Record& record) {
    std::vector<std::string> addresses;
    addresses.reserve(record.hops.size() + 1);
    for (const Hop& hop : record.hops) {
        addresses.push_back(hop.url);
    }
    // The result is added only when it differs from the last hop: hops a, b with result b give [a,
    // b], and result c gives [a, b, c].
    if (!record.result.empty() && (addresses.empty() || addresses.back() != record.result)) {
        addresses.push_back(record.result);
    }
    return addresses;
}

void add_record_signals(Record& record, const ShortenerList* shorteners, SignalSet failing) {
    record.signals = chain_signals(chain_addresses(record), record.hops.size(), shorteners);
    // This is set whenever failing signals are named, even for a record with no result, whose
    // `flagged` is then left as it was.
    record.report_flagged = !failing.empty();
    if (!record.result.empty()) {
        record.flagged = record.signals->all.common(failing);
    }
}

}  // namespace brevora::cli
