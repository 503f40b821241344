#include "cli/chain/chain_follower.h"

#include <algorithm>
#include <unordered_set>

#include "cli/chain/address_reading.h"
#include "cli/chain/failure_text.h"
#include "platform/charset/ascii.h"
#include "text/control_escape.h"
#include "text/html/canonical_link.h"
#include "text/html/meta_refresh.h"
#include "text/html/script_relocation.h"

namespace brevora::cli {
namespace {

// A page without a Content-Type is taken for HTML when it starts like markup.
bool is_html(const HopAnswer& answer) {
    if (!answer.content_type.empty()) {
        return contains_ignoring_ascii_case(answer.content_type, "html");
    }
    const std::size_t first = answer.body.find_first_not_of(" \t\r\n");
    return first != std::string::npos && answer.body[first] == '<';
}

// A server's text as a reason shows it.
std::string shown(std::string_view text) {
    return escape_and_cut(text, kReasonTextBytes);
}

std::string error_status_reason(int status, std::string_view url) {
    return "HTTP " + std::to_string(status) + " at " + shown(url);
}

constexpr std::string_view kControlInTarget = "redirect address holds a control character";
constexpr std::string_view kLocationsDiffer = "two different Location headers";

// A 305 (use proxy) names a proxy, not a page: browsers never follow it, nor does a chain.
constexpr int kUseProxy = 305;
constexpr int kTooManyRequests = 429;

bool redirects(int status) {
    return status >= 300 && status < 400 && status != kUseProxy;
}

// A rate-limited answer left after the retries: the service's page is no destination.
std::string rate_limited_reason(std::size_t hop) {
    return "rate limited (HTTP 429) at hop " + std::to_string(hop);
}

std::string no_redirect_reason(int status) {
    if (redirects(status)) {
        return "HTTP " + std::to_string(status) + " without a Location";
    }
    return "no redirect (HTTP " + std::to_string(status) + ")";
}

std::string wait_refused_reason(std::chrono::seconds wait) {
    return "asked to wait " + std::to_string(wait.count()) + " s";
}

// Whether an exchange timed out because the input's time ran out, not its own: the
// fetcher or the store says so, or the deadline is that close.
bool deadline_ran_out(const HopAnswer& answer, const ChainRules& rules) {
    return (answer.cut_by_deadline && timed_out(answer.failure)) ||
           (rules.deadline != nullptr && rules.deadline->cut(answer.failure));
}

// Why a target read against its page cannot be requested.
std::string unusable_target_reason(const AddressReading& reading) {
    return reading.reason == kInvalidAddress ? "invalid redirect address" : reading.reason;
}

// Why a hop was never asked: the deadline's words, or the answer's when there is none.
std::string out_of_time_reason(const HopAnswer& answer, const ChainRules& rules) {
    return rules.deadline != nullptr ? rules.deadline->reason()
                                     : failure_reason(answer.failure, rules.timeout);
}

LinkOutcome failed(LinkOutcome outcome, std::string reason) {
    outcome.result.clear();
    outcome.error = std::move(reason);
    return outcome;
}

std::string at_hop(std::size_t hop, std::string_view url, std::string reason) {
    return "at hop " + std::to_string(hop) + " (" + shown(url) + "): " + reason;
}

// A failure past the first request: which hop, and what was asked there. The record keeps
// the hops so far and the last address reached, so a partial chain still tells what it
// learnt.
LinkOutcome failed_at_hop(LinkOutcome outcome, std::string reason) {
    const std::size_t hop = outcome.hops.size();
    if (hop > 1) {
        reason = at_hop(hop, outcome.hops.back().url, std::move(reason));
    }
    return failed(std::move(outcome), std::move(reason));
}

// The one target of a page's script relocations, made absolute against the page when
// known; nothing when it names none, several, or one no request can be made to.
std::optional<std::string> script_target(std::string_view body, std::string_view page) {
    std::vector<std::string> distinct;
    const std::optional<WebAddress> base = page.empty() ? std::nullopt : read_web_address(page);
    for (std::string& target : script_relocation_targets(body)) {
        if (holds_control_characters(target)) {
            return std::nullopt;
        }
        if (!base) {
            const std::optional<WebAddress> absolute = read_web_address(target);
            if (absolute && !absolute->is_http()) {
                return std::nullopt;
            }
        } else {
            AddressReading absolute = read_requestable(target, &*base);
            if (!absolute.address) {
                return std::nullopt;
            }
            target = std::move(absolute.address->href);
        }
        if (std::find(distinct.begin(), distinct.end(), target) == distinct.end()) {
            distinct.push_back(std::move(target));
        }
    }
    if (distinct.size() != 1) {
        return std::nullopt;
    }
    return std::move(distinct.front());
}

}  // namespace

std::optional<HopTarget> hop_target(const HopAnswer& answer, const HopReading& reading) {
    if (redirects(answer.status)) {
        if (answer.location.empty()) {
            return std::nullopt;
        }
        return HopTarget{answer.location, "redirect"};
    }
    if (answer.status < 200 || answer.status >= 300) {
        return std::nullopt;
    }
    if (!answer.refresh.empty()) {
        if (auto target = refresh_target(answer.refresh)) {
            return HopTarget{std::move(*target), "refresh"};
        }
    }
    if (!is_html(answer)) {
        return std::nullopt;
    }
    if (auto target = meta_refresh_target(answer.body)) {
        return HopTarget{std::move(*target), "meta"};
    }
    if (reading.script) {
        if (auto target = script_target(answer.body, reading.page)) {
            return HopTarget{std::move(*target), "script"};
        }
    }
    return std::nullopt;
}

std::string canonical_address(const HopAnswer& answer, const std::string& page) {
    if (answer.status < 200 || answer.status >= 300 || !is_html(answer)) {
        return {};
    }
    const auto reference = canonical_link(answer.body);
    if (!reference || holds_control_characters(*reference)) {
        return {};
    }
    const std::optional<WebAddress> base = read_web_address(page);
    AddressReading absolute = read_requestable(*reference, base ? &*base : nullptr);
    if (!base || !absolute.address) {
        return {};
    }
    return std::move(absolute.address->href);
}

Record record_of(std::string input, LinkOutcome outcome) {
    Record record;
    record.input = std::move(input);
    record.result = std::move(outcome.result);
    record.status = outcome.status;
    record.hops = std::move(outcome.hops);
    record.error = std::move(outcome.error);
    record.last = std::move(outcome.last);
    record.canonical = std::move(outcome.canonical);
    record.stop = std::move(outcome.stop);
    return record;
}

namespace {

// One request made: what the record keeps of it.
Hop hop_of(const std::string& url, const HopAnswer& answer,
           const std::optional<HopTarget>& target) {
    return Hop{.url = url,
               .status = answer.status,
               .location = target ? target->address : answer.location,
               .method = answer.method,
               .attempts = answer.attempts,
               .kind = target ? target->kind : std::string()};
}

// The address an input names, cleaned or unwrapped by rules.before_request when it has
// one: what that makes of the serialised address read again.
AddressReading read_start(AddressReading reading, const ChainRules& rules) {
    if (reading.address && rules.before_request) {
        reading = read_requestable(rules.before_request(reading.address->href));
    }
    return reading;
}

}  // namespace

std::chrono::milliseconds InputDeadline::remaining() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - now_());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

std::string InputDeadline::reason() const {
    return "timed out after " + seconds_words(bound_);
}

LinkOutcome follow_chain(AddressReading given, const ChainRules& rules, const HopFetcher& fetch) {
    LinkOutcome outcome;
    AddressReading start = read_start(std::move(given), rules);
    if (!start.address) {
        return failed(std::move(outcome), start.reason);
    }
    WebAddress current = std::move(*start.address);
    // An address with the cookies its request would carry: a page that sets a cookie and
    // sends its client back to itself is asked again once, with the cookie; asked with
    // the same cookies, it would answer the same.
    const auto visit = [](const std::string& address, const std::string& cookies) {
        return address + '\n' + cookies;
    };
    std::unordered_set<std::string> seen{visit(current.href, {})};
    std::string url = current.href;
    for (int hops = 0;; ++hops) {
        if (rules.stop_before) {
            if (std::optional<std::string> reason = rules.stop_before(url)) {
                outcome.result = url;
                outcome.stop = ChainStop{url, std::move(*reason)};
                return outcome;
            }
        }
        const HopAnswer answer = fetch(url);
        if (answer.attempts == 0) {
            // The time ran out before this hop could be asked: it is named, not listed, as
            // nothing was sent.
            std::string reason = out_of_time_reason(answer, rules);
            if (hops > 0) {
                reason = at_hop(outcome.hops.size() + 1, url, std::move(reason));
            }
            return failed(std::move(outcome), std::move(reason));
        }
        outcome.status = answer.status;
        outcome.last = url;
        const std::optional<HopTarget> target =
            answer.failure == TransferFailure::none
                ? hop_target(answer, HopReading{.page = url, .script = rules.script})
                : std::nullopt;
        outcome.hops.push_back(hop_of(url, answer, target));
        if (deadline_ran_out(answer, rules)) {
            // The whole input's bound, not the hop's.
            return failed_at_hop(std::move(outcome), rules.deadline->reason());
        }
        if (answer.failure != TransferFailure::none) {
            return failed_at_hop(std::move(outcome), failure_reason(answer.failure, rules.timeout));
        }
        if (answer.wait_refused) {
            return failed_at_hop(std::move(outcome), wait_refused_reason(*answer.wait_refused));
        }
        if (target && target->kind == "redirect" && answer.locations_differ) {
            return failed_at_hop(std::move(outcome), std::string(kLocationsDiffer));
        }
        if (!target) {
            if (answer.status == kTooManyRequests) {
                const std::size_t hop = outcome.hops.size();
                return failed(std::move(outcome), rate_limited_reason(hop));
            }
            if (rules.fail_status && answer.status >= 400) {
                return hops == 0
                           ? failed(std::move(outcome), error_status_reason(answer.status, url))
                           : failed_at_hop(std::move(outcome),
                                           "HTTP " + std::to_string(answer.status));
            }
            outcome.canonical = canonical_address(answer, url);
            outcome.result =
                rules.canonical && !outcome.canonical.empty() ? outcome.canonical : url;
            return outcome;
        }
        // A header value never holds one; a URL parser might drop it and go on.
        if (holds_control_characters(target->address)) {
            return failed_at_hop(std::move(outcome), std::string(kControlInTarget));
        }
        AddressReading next = read_requestable(target->address, &current);
        if (!next.address) {
            return failed_at_hop(std::move(outcome), unusable_target_reason(next));
        }
        if (rules.before_request) {
            next = read_requestable(rules.before_request(next.address->href));
            if (!next.address) {
                return failed_at_hop(std::move(outcome), next.reason);
            }
        }
        if (!seen.insert(visit(next.address->href, answer.cookies)).second) {
            return failed_at_hop(std::move(outcome), "redirect loop");
        }
        if (hops + 1 > rules.max_hops) {
            return failed_at_hop(std::move(outcome), "too many redirects");
        }
        current = std::move(*next.address);
        url = current.href;
    }
}

LinkOutcome first_hop(AddressReading given, bool raw, const HopFetcher& fetch,
                      const ChainRules& rules) {
    LinkOutcome outcome;
    AddressReading start = read_start(std::move(given), rules);
    if (!start.address) {
        return failed(std::move(outcome), start.reason);
    }
    const std::string link = start.address->href;
    const HopAnswer answer = fetch(link);
    if (answer.attempts == 0) {
        return failed(std::move(outcome), out_of_time_reason(answer, rules));
    }
    outcome.status = answer.status;
    outcome.last = link;
    std::optional<HopTarget> target;
    if (answer.failure == TransferFailure::none && !answer.location.empty() &&
        answer.status != kUseProxy) {
        target = HopTarget{answer.location, "redirect"};
    }
    outcome.hops.push_back(hop_of(link, answer, target));
    if (deadline_ran_out(answer, rules)) {
        return failed(std::move(outcome), rules.deadline->reason());
    }
    if (answer.failure != TransferFailure::none) {
        return failed(std::move(outcome), failure_reason(answer.failure, rules.timeout));
    }
    if (answer.wait_refused) {
        return failed(std::move(outcome), wait_refused_reason(*answer.wait_refused));
    }
    if (answer.status == kTooManyRequests) {
        return failed(std::move(outcome), rate_limited_reason(1));
    }
    if (rules.fail_status && answer.status >= 400) {
        return failed(std::move(outcome), error_status_reason(answer.status, link));
    }
    if (!target) {
        return failed(std::move(outcome), no_redirect_reason(answer.status));
    }
    if (answer.locations_differ) {
        return failed(std::move(outcome), std::string(kLocationsDiffer));
    }
    // Not even --raw prints it: it would go to the terminal as it is.
    if (holds_control_characters(answer.location)) {
        return failed(std::move(outcome), std::string(kControlInTarget));
    }
    if (raw) {
        outcome.result = answer.location;
        return outcome;
    }
    // Not requested: a Location to another scheme is still where it points.
    std::optional<WebAddress> absolute = read_web_address(answer.location, &*start.address);
    if (!absolute) {
        return failed(std::move(outcome), "invalid redirect address");
    }
    outcome.result = std::move(absolute->href);
    return outcome;
}

}  // namespace brevora::cli
