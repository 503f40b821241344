/*
 * Turns the signals of one address, or of a whole redirect chain, into JSON: a "flags" array of
 * names and a "details" object. The details object has one member per raised signal that carries
 * evidence. chain_details builds on address_details for each address and then adds the chain's own
 * members. The add_ functions write both parts into a caller's hop or record object. ordered_json
 * keeps members in insertion order, so the output follows the order of the checks.
 */
#include "cli/signals/signal_json.h"

#include "platform/charset/ascii.h"

namespace brevora::cli {

nlohmann::ordered_json flag_names(SignalSet flags) {
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (const std::string_view name : flags.names()) {
        names.push_back(name);
    }
    return names;
}

nlohmann::ordered_json address_details(const AddressSignals& signals) {
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    if (signals.flags.has(Signal::confusable)) {
        nlohmann::ordered_json labels = nlohmann::ordered_json::array();
        // Each label is written with its skeleton, in the order signals.confusable_labels yields
        // them.
        for (const auto& [label, skeleton] : signals.confusable_labels) {
            labels.push_back({{"label", label}, {"skeleton", skeleton}});
        }
        details["confusable"] = std::move(labels);
    }
    // Either side can become null. "ascii" is null when host_ascii holds any non-ASCII byte, and
    // "unicode" is null when host_unicode is empty.
    if (signals.flags.has(Signal::idn)) {
        // A name IDNA refused has no ASCII form beyond an ASCII host as written.
        details["idn"] = {
            {"ascii", is_ascii(signals.host_ascii) ? nlohmann::ordered_json(signals.host_ascii)
                                                   : nlohmann::ordered_json(nullptr)},
            {"unicode", signals.host_unicode.empty()
                            ? nlohmann::ordered_json(nullptr)
                            : nlohmann::ordered_json(signals.host_unicode)}};
    }
    if (signals.flags.has(Signal::ip_host)) {
        details["ip-host"] = {{"spelling", signals.ip_spelling}};
    }
    if (signals.flags.has(Signal::port)) {
        details["port"] = {{"port", signals.port}};
    }
    return details;
}

nlohmann::ordered_json chain_details(const ChainSignals& chain, std::size_t hops) {
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    for (const AddressSignals& signals : chain.addresses) {
        const nlohmann::ordered_json own = address_details(signals);
        // For each member key, the first address that has it wins, and later addresses' entries
        // for the same signal are skipped. For example, a port on hop 1 and another on hop 3 show
        // only hop 1's port.
        for (auto item = own.begin(); item != own.end(); ++item) {
            if (!details.contains(item.key())) {
                details[item.key()] = item.value();
            }
        }
    }
    // This tests the chain-wide set chain.all, not any single address. The count is
    // chain.sites.size(), with entries counted as stored.
    if (chain.all.has(Signal::cross_site)) {
        details["cross-site"] = {{"count", chain.sites.size()}, {"domains", chain.sites}};
    }
    if (chain.all.has(Signal::nested_shorteners)) {
        details["nested-shorteners"] = {{"hosts", chain.shorteners}};
    }
    if (chain.all.has(Signal::many_hops)) {
        // The hop count comes from the caller and is not derived from chain.addresses.
        details["many-hops"] = {{"hops", hops}};
    }
    return details;
}

void add_address_signals(nlohmann::ordered_json& hop, const AddressSignals& signals) {
    // Any existing "flags" or "details" member is overwritten.
    hop["flags"] = flag_names(signals.flags);
    hop["details"] = address_details(signals);
}

void add_chain_signals(nlohmann::ordered_json& record, const ChainSignals& chain,
                       std::size_t hops) {
    record["flags"] = flag_names(chain.all);
    record["details"] = chain_details(chain, hops);
}

}  // namespace brevora::cli
