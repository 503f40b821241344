#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The two lists of our own behind link cleaning (data/tracking-parameters.txt and
// data/wrapper-links.txt), read from their text. Both formats: one entry a line, "#" lines
// and empty lines skipped, CR LF or LF.
namespace brevora {

// Query parameter names that only track.
class TrackingParameters {
public:
    // Each entry a name, or a prefix when it ends in "*".
    static TrackingParameters read(std::string_view text);

    // Whether a (decoded) parameter name is on the list, ignoring ASCII case.
    bool holds(std::string_view name) const;
    bool empty() const { return names_.empty() && prefixes_.empty(); }

private:
    std::unordered_set<std::string> names_;  // lower-case
    std::vector<std::string> prefixes_;
};

// Addresses that carry their real target in a query parameter (a search engine's or a
// social network's click-through).
struct WrapperLink {
    std::string host;  // lower-case, without the "*." of `subdomains`
    bool subdomains = false;
    std::string path;  // without the "*" of `path_prefix`
    bool path_prefix = false;
    std::string parameter;
};

struct WrapperLinks {
    std::vector<WrapperLink> links;
    // The first line that is not "host path parameter", 1-based; none when all are.
    std::optional<std::size_t> bad_line;

    static WrapperLinks read(std::string_view text);
};

// Unwrapping stops after this many wrappers in a row, whatever the list says.
inline constexpr int kMaxUnwraps = 8;

// The target an address carries when it is a known wrapper: its parameter's value
// percent-decoded, taken only when that is an absolute http or https address; wrappers
// inside wrappers are unwrapped too, up to kMaxUnwraps. Nothing when the address is no
// wrapper. Makes no request.
std::optional<std::string> unwrap_offline(const WrapperLinks& wrappers, std::string_view address);

// One unwrapping step: the target of the first wrapper on the list the address matches.
std::optional<std::string> unwrap_once(const WrapperLinks& wrappers, std::string_view address);

// A value that carries an address: percent-decoded until it starts as an http or https
// address does (at most three times, so that the target's own encoding stays); nothing
// when it never does.
std::optional<std::string> carried_address(std::string_view value);

}  // namespace brevora
