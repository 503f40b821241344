/*
 * Narrows the cleaning providers worth testing against an address without running their patterns.
 * required_text() takes from a pattern the longest lowered literal run that every match must hold.
 * The constructor files each provider by the first two bytes of its required text. candidates()
 * looks up every byte pair of the lowered address, confirms the whole text there, and adds the
 * providers with no key.
 */
#include "text/provider_set.h"

#include <algorithm>

#include "platform/charset/ascii.h"

namespace brevora {
namespace {

bool is_quantifier(char c) {
    return c == '?' || c == '*' || c == '+' || c == '{';
}

// Where the group or class opening at `at` ends (one past its close); the end of the
// pattern when it does not close.
std::size_t skip_class(std::string_view pattern, std::size_t at) {
    // Starts past the "[" and steps over escapes whole, so "\]" does not close the class; an
    // unclosed class runs to the end.
    std::size_t i = at + 1;
    while (i < pattern.size() && pattern[i] != ']') {
        i += pattern[i] == '\\' ? 2u : 1u;
    }
    return std::min(i + 1, pattern.size());
}

std::size_t skip_group(std::string_view pattern, std::size_t at) {
    int depth = 0;
    std::size_t i = at;
    while (i < pattern.size()) {
        const char c = pattern[i];
        // Escapes and whole classes are stepped over, so "\(" or "[(]" never change the depth.
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == '[') {
            i = skip_class(pattern, i);
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1;
        }
        ++i;
    }
    return pattern.size();
}

// First byte high, second low: each byte pair has its own key of 65536.
std::uint16_t start_key(char first, char second) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(first) << 8 |
                                      static_cast<unsigned char>(second));
}

}  // namespace

std::string required_text(std::string_view pattern) {
    // Options set inside the pattern (x ignores spaces), a quoted run and a top-level
    // alternative all change what the letters mean; such a pattern gets no text.
    if (pattern.find("\\Q") != std::string_view::npos) {
        return {};
    }
    for (std::size_t at = pattern.find("(?"); at != std::string_view::npos;
         at = pattern.find("(?", at + 2)) {
        // A "(?" at the end reads as "(?)" and is rejected; "(?:", lookarounds and named groups
        // pass, as groups are skipped whole below.
        const char next = at + 2 < pattern.size() ? pattern[at + 2] : ')';
        if (next != ':' && next != '=' && next != '!' && next != '<' && next != '\'') {
            return {};
        }
    }
    std::string best;
    std::string run;
    const auto end_run = [&] {
        if (run.size() > best.size()) {
            best = run;
        }
        run.clear();
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        char literal = 0;
        std::size_t next = i + 1;
        // An alternative outside groups leaves no text that every match must hold; one inside a
        // group never gets here.
        if (c == '|') {
            return {};
        }
        if (c == '(') {
            end_run();
            i = skip_group(pattern, i);
            continue;
        }
        if (c == '[') {
            end_run();
            i = skip_class(pattern, i);
            continue;
        }
        if (c == '\\' && i + 1 < pattern.size()) {
            const char escaped = pattern[i + 1];
            next = i + 2;
            // \. \/ \- stand for themselves; \d \b \1 \x41 and the like do not.
            const bool punctuation = (escaped >= '!' && escaped <= '/') ||
                                     (escaped >= ':' && escaped <= '@') ||
                                     (escaped >= '[' && escaped <= '`' && escaped != '\\') ||
                                     (escaped >= '{' && escaped <= '~') || escaped == '\\';
            literal = punctuation ? escaped : 0;
            // An escape's own argument (\x41, \u0041, \x{41}, \cA, \p{L}, \k<n>, \12) is no
            // text of the address: everything that may belong to it is passed over.
            if (!punctuation) {
                while (next < pattern.size() &&
                       (is_ascii_alphanumeric(pattern[next]) ||
                        std::string_view("{}<>_").find(pattern[next]) != std::string_view::npos)) {
                    ++next;
                }
            }
        } else if (static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f &&
                   std::string_view(".^$)]{}?*+").find(c) == std::string_view::npos) {
            literal = c;
        }
        if (literal == 0) {
            end_run();
        } else if (next < pattern.size() && is_quantifier(pattern[next])) {
            end_run();  // the character may be missing or repeated
        } else {
            run.push_back(ascii_lowercase(literal));
        }
        i = next;
    }
    end_run();
    // A run under two bytes gives no text, and the constructor puts a provider whose required text
    // is under two bytes among those checked for every address.
    return best.size() >= 2 ? best : std::string{};
}

ProviderSet::ProviderSet(std::vector<CleaningProvider> providers)
    : providers_(std::move(providers)) {
    std::vector<std::pair<std::uint16_t, std::size_t>> keyed;
    for (std::size_t i = 0; i < providers_.size(); ++i) {
        const std::string& required = providers_[i].required;
        if (required.size() < 2) {
            always_.push_back(i);
        } else {
            keyed.emplace_back(start_key(required[0], required[1]), i);
        }
    }
    if (keyed.empty()) {
        return;
    }
    std::sort(keyed.begin(), keyed.end());
    // Counts each key at key + 1; the running sum below then makes bucket_[k] to bucket_[k + 1]
    // the range of key k in by_start_, which the sort above ordered by key, then index.
    bucket_.assign(65537, 0);
    for (const auto& [key, index] : keyed) {
        ++bucket_[key + 1u];
        by_start_.push_back(index);
    }
    for (std::size_t key = 1; key < bucket_.size(); ++key) {
        bucket_[key] += bucket_[key - 1];
    }
}

std::vector<const CleaningProvider*> ProviderSet::candidates(std::string_view address) const {
    std::vector<std::size_t> found = always_;
    if (!by_start_.empty() && address.size() >= 2) {
        // Lowered to compare with lowered required texts; every adjacent byte pair is a possible
        // start of one.
        const std::string lowered = ascii_lowercase(address);
        for (std::size_t at = 0; at + 1 < lowered.size(); ++at) {
            const std::uint16_t key = start_key(lowered[at], lowered[at + 1]);
            const std::uint32_t end = bucket_[key + 1u];
            for (std::uint32_t entry = bucket_[key]; entry < end; ++entry) {
                const std::size_t index = by_start_[entry];
                // The key covers two bytes only; the rest of the required text is checked here.
                if (std::string_view(lowered).substr(at).starts_with(providers_[index].required)) {
                    found.push_back(index);
                }
            }
        }
        // A text found at two places lists its provider twice; sorting and dropping duplicates
        // also merges always_ in, leaving providers_ order.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
    std::vector<const CleaningProvider*> out;
    out.reserve(found.size());
    for (const std::size_t i : found) {
        out.push_back(&providers_[i]);
    }
    return out;
}

}  // namespace brevora
