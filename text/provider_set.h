#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regex/pattern.h"

// One provider of a ClearURLs rules file (text/clearurls_rules.h), and the set of them that
// finds the few providers an address may concern without matching every pattern.
namespace brevora {

struct CleaningProvider {
    std::string name;
    // Lower-case ASCII text every address the urlPattern matches holds, ignoring case
    // (required_text()); empty when none is known.
    std::string required;
    regex::SharedCode url_pattern;  // the addresses the provider applies to
    bool complete = false;          // the whole site only tracks
    // Each matches a whole parameter name (decoded): "rules" and "referralMarketing", as
    // few patterns as compile together.
    std::vector<regex::SharedCode> field_rules;
    std::vector<regex::SharedCode> raw_rules;     // text cut out of the whole address
    std::vector<regex::SharedCode> exceptions;    // addresses the provider leaves alone
    std::vector<regex::SharedCode> redirections;  // group 1: the target an address carries
};

// The longest run of literal ASCII characters every match of the pattern holds, in lower
// case: read only at the top level (outside groups and classes), a character with a
// quantifier after it left out; empty when the pattern has a top-level "|", inline options
// or \Q, or no run of at least two characters. "^https?:\/\/(?:[a-z]+\.)*?shop\.example" gives
// "shop.example".
std::string required_text(std::string_view pattern);

// The providers of a rules file, found for an address without matching all their patterns:
// an address is matched only against the patterns whose required text it holds.
class ProviderSet {
public:
    ProviderSet() = default;
    ProviderSet(std::vector<CleaningProvider> providers);  // NOLINT: a list is a set
    bool empty() const { return providers_.empty(); }
    std::size_t size() const { return providers_.size(); }
    const std::vector<CleaningProvider>& all() const { return providers_; }

    // The providers that may apply to an address, in the file's order: those whose
    // required text it holds (ignoring ASCII case), and those without one.
    std::vector<const CleaningProvider*> candidates(std::string_view address) const;

private:
    std::vector<CleaningProvider> providers_;
    std::vector<std::size_t> always_;
    // The providers with a required text, by its first two bytes: those starting with
    // bytes k are by_start_[bucket_[k]] up to by_start_[bucket_[k + 1]].
    std::vector<std::size_t> by_start_;
    std::vector<std::uint32_t> bucket_;
};

}  // namespace brevora
