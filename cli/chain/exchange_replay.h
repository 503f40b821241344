#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/chain/exchange.h"
#include "cli/chain/hop_attempts.h"
#include "cli/chain/hop_fetch.h"

namespace brevora::cli {

// The exchanges of one kept record, given back in the order they were made: a request
// gets the next one when it asks the same (method and address), the retries and the hops
// a cookie brought back to an address included; any other request gets nothing.
class ExchangeReplay final : public ExchangeSource {
public:
    explicit ExchangeReplay(std::vector<Exchange> exchanges) : exchanges_(std::move(exchanges)) {}
    std::optional<HopAnswer> answer(const std::string& method, const std::string& url) override;
    // Whether the next exchange kept asks this request.
    bool asks_next(const std::string& method, const std::string& url) const;

private:
    std::vector<Exchange> exchanges_;
    std::size_t next_ = 0;
};

// One hop of an offline run: ask_hop over the record's exchanges, asked again where the
// record was, through no gate and waiting for nothing (nothing is requested, so --rate,
// --per-host and Retry-After have nothing to spare). `settings` gives the headers of a
// hop that would be asked; its replay source is `replay`.
HopAnswer replay_hop(const std::string& url, const NetworkSettings& settings,
                     const AttemptRules& rules, ExchangeReplay& replay);

}  // namespace brevora::cli
