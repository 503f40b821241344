/*
 * Computes the signals an address, or a chain of addresses, shows from its text alone, and maps
 * signals to and from their names. address_signals judges one address: its length, userinfo, port
 * and encoded host. An IP host stops there; a domain host is then checked for punycode labels,
 * confusable Unicode labels and depth below its registrable domain. chain_signals runs
 * address_signals on each address in order and adds the signals that depend on earlier addresses,
 * collecting the distinct sites and shortener hosts along the way. kSignals serves as the name
 * table and as the output order.
 */
#include "cli/signals/link_signals.h"

#include <algorithm>

#include "platform/charset/ascii.h"
#include "platform/icu/host_names.h"
#include "platform/psl/public_suffix.h"

namespace brevora::cli {

// Entries must stay in enum order: signal_name indexes this array by the enum's value, so entry i
// must hold the signal whose value is i.
const std::array<SignalInfo, 12> kSignals = {{
    {Signal::confusable, "confusable",
     "a host label mixes scripts, or reads like a Latin label it is not (JSON: its skeleton)"},
    {Signal::idn, "idn", "the host is internationalised (JSON: its ASCII and Unicode forms)"},
    {Signal::ip_host, "ip-host",
     "the host is an IP address, however spelt: dotted, decimal, octal, hex, IPv6, "
     "IPv4-mapped"},
    {Signal::userinfo, "userinfo", "the address carries user@ or user:password@ before the host"},
    {Signal::port, "port", "a port other than the scheme's default"},
    {Signal::downgrade, "downgrade", "a hop goes from https to http"},
    {Signal::cross_site, "cross-site",
     "the chain leaves the registrable domain it started on (JSON: the domains)"},
    {Signal::deep_subdomain, "deep-subdomain",
     "more than four labels below the registrable domain"},
    {Signal::nested_shorteners, "nested-shorteners",
     "two or more known shortener hosts in one chain"},
    {Signal::many_hops, "many-hops", "more than five hops"},
    {Signal::encoded_host, "encoded-host", "percent-encoding or a trailing dot in the host"},
    {Signal::long_address, "long", "an address longer than 2,048 bytes"},
}};

namespace {

// Splits on every dot and keeps empty labels. "a..b" gives "a", "", "b"; "" gives one empty label;
// "a." gives "a" and a final empty label. The condition start <= size is what lets a label after a
// final dot be pushed.
std::vector<std::string_view> labels_of(std::string_view host) {
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    while (start <= host.size()) {
        const std::size_t dot = host.find('.', start);
        labels.push_back(host.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return labels;
}

bool has_punycode_label(std::string_view host) {
    for (const std::string_view label : labels_of(host)) {
        // Any label starting with xn--, in any letter case, marks the host as internationalised;
        // the label is not decoded here.
        if (starts_with_ignoring_ascii_case(label, "xn--")) {
            return true;
        }
    }
    return false;
}

// The labels of an internationalised host that could pass for others: the spoof checker
// objects (mixed scripts, mixed digits, invisible characters), or the label is not ASCII
// while its skeleton is, so it reads like an ASCII label it is not.
void find_confusable_labels(std::string_view unicode_host, AddressSignals& signals) {
    for (const std::string_view label : labels_of(unicode_host)) {
        // ASCII labels are skipped, so only labels with non-ASCII characters reach the spoof
        // checker.
        if (is_ascii(label)) {
            continue;
        }
        icu::LabelSpoofing reading = icu::check_label(label);
        // A label counts as a Latin lookalike only when a skeleton came back and that skeleton is
        // all ASCII while the label itself is not.
        const bool latin_lookalike = !reading.skeleton.empty() && is_ascii(reading.skeleton);
        if (reading.restricted || latin_lookalike) {
            signals.confusable_labels.emplace_back(label, std::move(reading.skeleton));
        }
    }
    if (!signals.confusable_labels.empty()) {
        signals.flags.add(Signal::confusable);
    }
}

// Labels below the registrable domain ("a.b" of "a.b.example.co.uk").
std::size_t labels_below(std::string_view host, std::string_view domain) {
    // There is nothing below when no domain was found or the host is no longer than the domain, as
    // when it is the domain itself.
    if (domain.empty() || host.size() <= domain.size()) {
        return 0;
    }
    // Drops the domain and the dot before it, then counts labels as dots plus one.
    // "x.y.z.shop.example.com" over "example.com" leaves "x.y.z.shop": three dots, four labels,
    // not yet deep.
    const std::string_view below = host.substr(0, host.size() - domain.size() - 1);
    return static_cast<std::size_t>(std::count(below.begin(), below.end(), '.')) + 1;
}

}  // namespace

std::string_view signal_name(Signal signal) {
    return kSignals[static_cast<std::size_t>(signal)].name;
}

std::optional<Signal> signal_named(std::string_view name) {
    // A linear search that is exact and case-sensitive: "IDN" and "ip_host" are not names.
    for (const SignalInfo& info : kSignals) {
        if (info.name == name) {
            return info.signal;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> SignalSet::names() const {
    std::vector<std::string_view> names;
    // Walking kSignals rather than the bits gives the output order, whatever order the signals
    // were added in.
    for (const SignalInfo& info : kSignals) {
        if (has(info.signal)) {
            names.push_back(info.name);
        }
    }
    return names;
}

std::string SignalSet::joined() const {
    std::string text;
    for (const std::string_view name : names()) {
        if (!text.empty()) {
            text.push_back(',');
        }
        text.append(name);
    }
    return text;
}

AddressSignals address_signals(std::string_view address, const ShortenerList* shorteners) {
    // The byte length is that of the address as written, taken before it is read.
    return address_signals(read_web_address(address), address.size(), shorteners);
}

AddressSignals address_signals(const std::optional<WebAddress>& address, std::size_t bytes,
                               const ShortenerList* shorteners) {
    AddressSignals signals;
    // Length is judged even when the address cannot be read, so an unreadable address longer than
    // kLongAddressBytes still shows long.
    if (bytes > kLongAddressBytes) {
        signals.flags.add(Signal::long_address);
    }
    // Nothing else is judged unless the address was read in full, so a partly read address shows
    // at most long.
    if (!address || !address->read_in_full) {
        return signals;
    }
    if (address->at_sign) {
        signals.flags.add(Signal::userinfo);
    }
    if (!address->port.empty()) {
        signals.flags.add(Signal::port);
        signals.port = address->port;
    }
    signals.host_ascii = address->host;
    // A trailing dot is reported as encoded-host and then dropped from host_ascii. "example.com."
    // therefore gets the same site and shortener match as "example.com".
    if (address->host_percent_encoded || signals.host_ascii.ends_with('.')) {
        signals.flags.add(Signal::encoded_host);
        if (signals.host_ascii.ends_with('.')) {
            signals.host_ascii.pop_back();
        }
    }
    // Any host kind other than domain counts as an IP host. Its site is the host itself, and the
    // domain checks below are skipped.
    if (address->host_kind != HostKind::domain) {
        signals.flags.add(Signal::ip_host);
        signals.ip_spelling = std::string(ip_spelling_name(address->ip_spelling));
        signals.site = signals.host_ascii;
        return signals;
    }
    if (has_punycode_label(signals.host_ascii)) {
        signals.flags.add(Signal::idn);
        // idn is flagged even when no Unicode spelling can be had. In that case host_unicode stays
        // empty and no confusable check runs.
        if (auto spellings = icu::host_spellings(signals.host_ascii)) {
            signals.host_unicode = std::move(spellings->unicode);
            find_confusable_labels(signals.host_unicode, signals);
        }
    }
    const std::string domain = psl::registrable_domain(signals.host_ascii);
    if (labels_below(signals.host_ascii, domain) > kDeepSubdomainLabels) {
        signals.flags.add(Signal::deep_subdomain);
    }
    // Without a registrable domain, the site falls back to the host.
    signals.site = domain.empty() ? signals.host_ascii : domain;
    // A null shortener list means no host counts as a shortener.
    signals.on_shortener = shorteners != nullptr && shorteners->holds(signals.host_ascii);
    return signals;
}

ChainSignals chain_signals(const std::vector<std::string>& addresses, std::size_t hops,
                           const ShortenerList* shorteners) {
    ChainSignals chain;
    // This starts empty, so the first address is never a downgrade. An unreadable address resets
    // it to empty, so an http address right after one is not flagged either.
    std::string previous_scheme;
    for (const std::string& address : addresses) {
        const std::optional<WebAddress> read = read_web_address(address);
        AddressSignals signals = address_signals(read, address.size(), shorteners);
        const std::string scheme = read ? read->scheme : std::string();
        if (previous_scheme == "https" && scheme == "http") {
            signals.flags.add(Signal::downgrade);
        }
        previous_scheme = scheme;
        // Addresses without a site take no part in cross-site. The first site reached is the
        // reference: in a chain a.com, b.com, a.com only the second address is flagged.
        if (!signals.site.empty()) {
            if (std::find(chain.sites.begin(), chain.sites.end(), signals.site) ==
                chain.sites.end()) {
                chain.sites.push_back(signals.site);
            }
            if (signals.site != chain.sites.front()) {
                signals.flags.add(Signal::cross_site);
            }
        }
        if (signals.on_shortener) {
            // "www.bit.ly" is bit.ly, as the list reads it.
            std::string host = signals.host_ascii;
            if (host.starts_with("www.")) {
                host.erase(0, 4);
            }
            if (std::find(chain.shorteners.begin(), chain.shorteners.end(), host) ==
                chain.shorteners.end()) {
                chain.shorteners.push_back(host);
            }
            // Only a shortener host other than the first flags nested-shorteners. Through two
            // different shorteners the second is flagged, but a return to the first is not.
            if (chain.shorteners.size() > 1 && host != chain.shorteners.front()) {
                signals.flags.add(Signal::nested_shorteners);
            }
        }
        // chain.all gathers every address's flags, including downgrade, cross-site and
        // nested-shorteners added in this loop.
        chain.all.add(signals.flags);
        chain.addresses.push_back(std::move(signals));
    }
    // many-hops goes only into all, never onto an address, and it judges the hop count given
    // rather than the number of addresses.
    if (hops > kManyHops) {
        chain.all.add(Signal::many_hops);
    }
    return chain;
}

Result<SignalSet> read_signal_list(std::string_view text) {
    SignalSet set;
    std::size_t start = 0;
    // Splits on commas the way labels_of splits on dots. An empty name, from "", a leading or
    // trailing comma, or ",,", therefore fails as unknown.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view name = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (const auto signal = signal_named(name)) {
            set.add(*signal);
        } else {
            // The known names are joined in kSignals order, and only when a name fails.
            std::string known;
            for (const SignalInfo& info : kSignals) {
                known += (known.empty() ? "" : ", ") + std::string(info.name);
            }
            return Failure{std::string(kUnknownFlag),
                           "no such flag: '" + std::string(name) + "' (flags: " + known + ")"};
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return set;
}

}  // namespace brevora::cli
