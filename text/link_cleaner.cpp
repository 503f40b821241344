/*
 * Cleans an address in two stages around one CleanedAddress. Unwrapping replaces a wrapper with
 * the target it carries, found by the wrapper list or a provider's redirection, for as long as one
 * gives a target. Removal then cuts raw-rule texts and unwanted query and fragment fields from the
 * address reached. The providers that apply are found anew for each address reached and passed
 * from the first stage to the second.
 */
#include "text/link_cleaner.h"

#include <algorithm>
#include <optional>

#include "platform/charset/unicode.h"
#include "text/address_pieces.h"

namespace brevora {
namespace {

using regex::PaddedSubject;

bool matches(const regex::SharedCode& code, const PaddedSubject& subject) {
    // A pattern that ran into its bounds says nothing about the address.
    return regex::test(code.get(), subject).value_or(false);
}

bool matches_any(const std::vector<regex::SharedCode>& codes, const PaddedSubject& subject) {
    return std::any_of(codes.begin(), codes.end(),
                       [&](const regex::SharedCode& code) { return matches(code, subject); });
}

// The providers that apply to an address; none when it is not UTF-8.
std::vector<const CleaningProvider*> applying(const CleaningLists& lists,
                                              std::string_view address) {
    std::vector<const CleaningProvider*> found;
    if (lists.providers.empty()) {
        return found;
    }
    // Strict conversion: an address that is not valid UTF-8 gets no providers, so no rule touches
    // it, while the wrapper list and parameter list still apply.
    const auto units = strict_utf8_to_unicode(address, ByteOrderMark::keep);
    if (!units) {
        return found;
    }
    const PaddedSubject subject(*units);
    for (const CleaningProvider* provider : lists.providers.candidates(address)) {
        if (matches(provider->url_pattern, subject) &&
            !matches_any(provider->exceptions, subject)) {
            found.push_back(provider);
        }
    }
    return found;
}

// The target of the first redirection of the applying providers that matches.
std::optional<std::string> redirected(const std::vector<const CleaningProvider*>& providers,
                                      std::string_view address) {
    // Lenient conversion is enough here: providers are only non-empty when applying() already
    // converted this address strictly.
    const std::u16string units = utf8_to_unicode(address);
    for (const CleaningProvider* provider : providers) {
        for (const regex::SharedCode& redirection : provider->redirections) {
            const auto found = regex::find_matches(redirection.get(), units, false);
            // A redirection that does not match, has no first group, or whose group
            // carried_address() rejects is passed over for the next one.
            if (!found || found->empty() || found->front().size() < 2) {
                continue;
            }
            const std::u16string_view group = regex::text_of(units, found->front()[1]);
            if (auto target = carried_address(unicode_to_utf8(group))) {
                return target;
            }
        }
    }
    return std::nullopt;
}

// The address with every raw rule's matches cut out, each cut text noted.
std::string without_raw_texts(const std::vector<const CleaningProvider*>& providers,
                              std::string address, std::vector<std::string>& removed) {
    for (const CleaningProvider* provider : providers) {
        for (const regex::SharedCode& rule : provider->raw_rules) {
            const std::u16string units = utf8_to_unicode(address);
            const auto found = regex::find_matches(rule.get(), units, true);
            if (!found || found->empty()) {
                continue;
            }
            std::u16string kept;
            std::size_t from = 0;
            for (const regex::Found& match : *found) {
                // An empty match cuts nothing and is not noted.
                if (match[0].end == match[0].start) {
                    continue;
                }
                // Keeps the text between cuts: matches of "ab" in "xxabyyab" give "xx", then "yy",
                // and then the empty tail appended after the loop.
                kept.append(units, from, match[0].start - from);
                removed.push_back(unicode_to_utf8(regex::text_of(units, match[0])));
                from = match[0].end;
            }
            kept.append(units, from);
            address = unicode_to_utf8(kept);
        }
    }
    return address;
}

bool rule_matches_name(const std::vector<const CleaningProvider*>& providers,
                       std::string_view name) {
    if (providers.empty()) {
        return false;
    }
    const PaddedSubject subject(utf8_to_unicode(percent_decoded(name, true)));  // moved in
    return std::any_of(providers.begin(), providers.end(), [&](const CleaningProvider* p) {
        return matches_any(p->field_rules, subject);
    });
}

// The fields of a query or fragment that stay, joined again; `removed` gets the others.
// Nothing removed: the part as it was.
template <class Unwanted>
std::string kept_fields(std::string_view part, Unwanted unwanted,
                        std::vector<std::string>& removed) {
    std::string kept;
    bool any_removed = false;
    for (const std::string_view field : query_fields(part)) {
        // An empty field is never a parameter to remove.
        if (!field.empty() && unwanted(query_field_name(field))) {
            removed.emplace_back(field);
            any_removed = true;
            continue;
        }
        if (!kept.empty()) {
            kept.push_back('&');
        }
        kept.append(field);
    }
    // Rejoining uses "&" only, so the part comes back untouched when nothing went;
    // "utm_source=x&id=3" with utm_source unwanted gives "id=3".
    return any_removed ? kept : std::string(part);
}

// Unwraps `cleaned.address` in place; gives the providers that apply to what it ends at.
std::vector<const CleaningProvider*> unwrapped(const CleaningLists& lists,
                                               CleanedAddress& cleaned) {
    std::vector<const CleaningProvider*> providers = applying(lists, cleaned.address);
    // Each step tries the wrapper list before the redirections of the providers for the current
    // address.
    for (int unwraps = 0; unwraps < kMaxUnwraps; ++unwraps) {
        std::optional<std::string> target = unwrap_once(lists.wrappers, cleaned.address);
        if (!target) {
            target = redirected(providers, cleaned.address);
        }
        if (!target) {
            break;
        }
        // The wrapper moves into unwrapped before its target replaces it, giving outermost first.
        cleaned.unwrapped.push_back(std::move(cleaned.address));
        cleaned.address = std::move(*target);
        providers = applying(lists, cleaned.address);
    }
    return providers;
}

}  // namespace

std::optional<std::string> unwrap_offline(const CleaningLists& lists, std::string_view address) {
    CleanedAddress cleaned;
    cleaned.address = std::string(address);
    unwrapped(lists, cleaned);
    // An address that no step changed is no wrapper: nothing is given.
    if (cleaned.unwrapped.empty()) {
        return std::nullopt;
    }
    return std::move(cleaned.address);
}

CleanedAddress clean_address(const CleaningLists& lists, std::string_view address) {
    CleanedAddress cleaned;
    cleaned.address = std::string(address);
    const std::vector<const CleaningProvider*> providers = unwrapped(lists, cleaned);
    // An address that address_pieces() cannot split is given back unwrapped but with nothing
    // removed.
    if (!address_pieces(cleaned.address)) {
        return cleaned;
    }
    for (const CleaningProvider* provider : providers) {
        if (provider->complete) {
            cleaned.tracker = provider->name;
            break;
        }
    }
    // Raw texts are cut before the split, so the query and fragment below are what the cuts left.
    cleaned.address = without_raw_texts(providers, std::move(cleaned.address), cleaned.removed);
    const std::optional<AddressPieces> parts = address_pieces(cleaned.address);
    if (!parts) {
        return cleaned;  // a raw rule cut the address into something else
    }
    std::string rebuilt(parts->base);
    if (parts->query) {
        const std::string query = kept_fields(
            *parts->query,
            [&](std::string_view name) {
                // The list is checked with the decoded name, the rules with the name as written,
                // which rule_matches_name decodes itself.
                return lists.parameters.holds(percent_decoded(name, true)) ||
                       rule_matches_name(providers, name);
            },
            cleaned.removed);
        if (!query.empty() || query.size() == parts->query->size()) {
            rebuilt += "?" + query;
        }
    }
    if (parts->fragment) {
        // Fragment fields face the rules only, not the parameter list.
        const std::string fragment = kept_fields(
            *parts->fragment,
            [&](std::string_view name) { return rule_matches_name(providers, name); },
            cleaned.removed);
        if (!fragment.empty() || fragment.size() == parts->fragment->size()) {
            rebuilt += "#" + fragment;
        }
    }
    cleaned.address = std::move(rebuilt);
    return cleaned;
}

}  // namespace brevora
