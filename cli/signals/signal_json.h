#pragma once

#include <nlohmann/json.hpp>

#include "cli/signals/link_signals.h"

namespace brevora::cli {

// The names of a set, as a JSON array.
nlohmann::ordered_json flag_names(SignalSet flags);

// What one address's signals rest on, one member per signal that has something to say:
//   "confusable": [{"label": "аpple", "skeleton": "apple"}],
//   "idn": {"ascii": "xn--pple-43d.com", "unicode": "аpple.com"},
//   "ip-host": {"spelling": "decimal"}, "port": {"port": "8080"}
nlohmann::ordered_json address_details(const AddressSignals& signals);

// The same for a whole chain: each member from the first address that shows the signal,
// and the chain's own: "cross-site": {"count": 2, "domains": [...]},
// "nested-shorteners": {"hosts": [...]}, "many-hops": {"hops": 7}.
nlohmann::ordered_json chain_details(const ChainSignals& chain, std::size_t hops);

// Adds "flags" and "details" to a hop's object, and to a record's.
void add_address_signals(nlohmann::ordered_json& hop, const AddressSignals& signals);
void add_chain_signals(nlohmann::ordered_json& record, const ChainSignals& chain, std::size_t hops);

}  // namespace brevora::cli
