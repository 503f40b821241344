#pragma once

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Patterns compiled and matched by PCRE2 over UTF-16 code units, with the options and bounds
// of the regular-expression object: JavaScript-like syntax, ASCII classes, bounded
// backtracking. Offsets are code units.
namespace brevora::regex {

using SharedCode = std::shared_ptr<const pcre2_code>;

struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
    bool set = false;
};

// One match: the whole match first, then one span per capture group.
using Found = std::vector<Span>;

// The compiled pattern, from a cache shared by the whole process; null when the pattern
// does not compile.
SharedCode compiled_pattern(std::u16string_view pattern, bool ignore_case, bool multiline);

// A pattern compiled for the caller alone, outside the shared cache (a rules file holds
// far more patterns than the cache keeps); null when it does not compile, and then `why`
// (if given) says why in PCRE2's words with the offset in code units.
SharedCode compile_unshared(std::u16string_view pattern, bool ignore_case,
                            std::string* why = nullptr);

// One subject to match many patterns against, held with the zeroed units JIT code may read
// past its end, so that no match copies it.
class PaddedSubject {
public:
    explicit PaddedSubject(std::u16string_view text);
    explicit PaddedSubject(std::u16string&& text);  // padded in place
    std::u16string_view view() const { return std::u16string_view(units_).substr(0, size_); }

private:
    std::u16string units_;
    std::size_t size_ = 0;
};

// Whether the pattern matches somewhere in the subject, or nullopt when a bound was hit or
// memory ran out. Allocates nothing per call.
std::optional<bool> test(const pcre2_code* code, const PaddedSubject& subject);

// Every match (only the first unless `global`), or nullopt when matching failed: a bound was
// hit or memory ran out. Where PCRE2 made machine code for the pattern, a run near the match
// limit may be answered where the interpreter alone would fail (see pattern.cpp).
std::optional<std::vector<Found>> find_matches(const pcre2_code* code, std::u16string_view subject,
                                               bool global);

// The text a span covers; empty for an unset group.
std::u16string_view text_of(std::u16string_view subject, const Span& span);

// Appends `replacement` for one match, expanding $1..$99, $&, $`, $' and $$. A "$" that
// starts none of these, or names a group the pattern lacks, stays as it is.
void expand(std::u16string_view replacement, std::u16string_view subject, const Found& found,
            std::u16string& out);

}  // namespace brevora::regex
