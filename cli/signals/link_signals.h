#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "cli/signals/shortener_list.h"
#include "text/web_address.h"

namespace brevora::cli {

// What an address, or a chain of them, shows on its face: facts a person weighs before
// opening a link, never a verdict. Found without any request.
enum class Signal : std::uint8_t {
    confusable,
    idn,
    ip_host,
    userinfo,
    port,
    downgrade,
    cross_site,
    deep_subdomain,
    nested_shorteners,
    many_hops,
    encoded_host,
    long_address,
};

struct SignalInfo {
    Signal signal;
    std::string_view name;     // stable, lower-case: what the output and --fail-on use
    std::string_view meaning;  // one line, for --help and the man page
};

// Every signal, in the order the output lists them.
extern const std::array<SignalInfo, 12> kSignals;

std::string_view signal_name(Signal signal);
// The signal of a name ("ip-host"), or nothing.
std::optional<Signal> signal_named(std::string_view name);

// A set of signals, listed in kSignals's order.
class SignalSet {
public:
    SignalSet() = default;
    void add(Signal signal) { bits_ |= bit(signal); }
    void add(SignalSet other) { bits_ |= other.bits_; }
    bool has(Signal signal) const { return (bits_ & bit(signal)) != 0; }
    bool empty() const { return bits_ == 0; }
    bool meets(SignalSet other) const { return (bits_ & other.bits_) != 0; }
    SignalSet common(SignalSet other) const {
        SignalSet both;
        both.bits_ = bits_ & other.bits_;
        return both;
    }
    std::vector<std::string_view> names() const;
    // "idn,confusable": the names joined by commas; empty when none.
    std::string joined() const;
    bool operator==(const SignalSet&) const = default;

private:
    static std::uint32_t bit(Signal signal) {
        return std::uint32_t{1} << static_cast<unsigned>(signal);
    }
    std::uint32_t bits_ = 0;
};

inline constexpr std::size_t kDeepSubdomainLabels = 4;  // more labels below it: deep
inline constexpr std::size_t kManyHops = 5;             // more hops: many
inline constexpr std::size_t kLongAddressBytes = 2048;  // a longer address: long

// The signals of one address and what they rest on.
struct AddressSignals {
    SignalSet flags;
    std::string host_ascii;    // the host lower-case, punycoded; empty when there is none
    std::string host_unicode;  // the host as a person reads it (idn only)
    // Each label the spoof checker objects to, or whose skeleton is Latin while the label
    // is not: the label (Unicode) and its skeleton.
    std::vector<std::pair<std::string, std::string>> confusable_labels;
    std::string ip_spelling;  // "decimal", "ipv4-mapped", ... (ip-host only)
    std::string port;         // its number (port only)
    std::string site;         // the registrable domain, else the host
    bool on_shortener = false;
};

// The signals an address shows by itself (every one but downgrade, cross-site,
// nested-shorteners and many-hops), judged on the address as read_web_address reads it:
// the host is the one a request goes to. An address without a host shows none.
AddressSignals address_signals(std::string_view address, const ShortenerList* shorteners);
// The same for an address already read, `bytes` long as written.
AddressSignals address_signals(const std::optional<WebAddress>& address, std::size_t bytes,
                               const ShortenerList* shorteners);

// The signals of a chain: one entry per address, the input first, each address asked
// after it, the result last when it was not asked (a Location without -L, an address
// --shorteners-only stopped at). An address's own signals, and downgrade (it is http where
// the one before it was https), cross-site (its site is not the first address's) and
// nested-shorteners (it is the second or a later shortener host of the chain).
struct ChainSignals {
    std::vector<AddressSignals> addresses;
    SignalSet all;                        // every address's, and many-hops
    std::vector<std::string> sites;       // the distinct sites, in the order reached
    std::vector<std::string> shorteners;  // the distinct shortener hosts, in order
};

ChainSignals chain_signals(const std::vector<std::string>& addresses, std::size_t hops,
                           const ShortenerList* shorteners);

// The failure of a list of flags that names one that is none ("" and "idn," among them).
inline constexpr std::string_view kUnknownFlag = "unknown_flag";

// The flags a --fail-on value names ("idn,port"), or the first name that is none.
Result<SignalSet> read_signal_list(std::string_view text);

}  // namespace brevora::cli
