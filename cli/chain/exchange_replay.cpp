/*
 * Plays back stored exchanges in their kept order: a request is answered only when its method and
 * URL match the next exchange, which then moves the cursor on.
 */
#include "cli/chain/exchange_replay.h"

namespace brevora::cli {

std::optional<HopAnswer> ExchangeReplay::answer(const std::string& method, const std::string& url) {
    if (!asks_next(method, url)) {
        return std::nullopt;
    }
    return answer_of(exchanges_[next_++]);
}

bool ExchangeReplay::asks_next(const std::string& method, const std::string& url) const {
    return next_ < exchanges_.size() && exchanges_[next_].method == method &&
           exchanges_[next_].url == url;
}

HopAnswer replay_hop(const std::string& url, const NetworkSettings& settings,
                     const AttemptRules& rules, ExchangeReplay& replay) {
    NetworkSettings hop_settings = settings;
    // Fetches on the copy go to the replay, with its exchanges pointer cleared.
    hop_settings.replay = &replay;
    hop_settings.exchanges = nullptr;
    // Time left is unbounded and waits return at once, so retries move straight through the kept
    // answers; kept_again holds only when the next stored exchange has the answer's method and
    // this hop's URL.
    return ask_hop(
        rules, {.request = [&](bool head) { return fetch_hop(url, hop_settings, head); },
                .left = [] { return std::chrono::milliseconds::max(); },
                .wait = [](std::chrono::milliseconds) {},
                .kept_again =
                    [&](const HopAnswer& answer) { return replay.asks_next(answer.method, url); }});
}

}  // namespace brevora::cli
