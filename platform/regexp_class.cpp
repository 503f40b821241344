/*
 * Exposes a script-callable regular-expression class built on PCRE2, working on UTF-16 code units.
 * RegExpObject keeps Pattern and three flags. On first use it fetches the compiled pattern from a
 * process-wide CodeCache and then calls find_matches, which returns per-match spans. Execute wraps
 * those spans as MatchObject values inside an ItemList, Test reports whether any span came back,
 * and Replace splices expand's output between them. Each member answers nullopt on a malformed
 * call, a failed compile or a hit bound, and regexp_class hands out a fresh RegExpObject per
 * creation.
 */
#include "platform/regexp_class.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brevora {
namespace {

constexpr const char* kProgId = "VBScript.RegExp";
constexpr const char* kClassId = "{5b0f3c21-8e4d-4a6b-9d17-2f6a0c9e4b71}";

// Bounds of one pcre2_match call. The match limit counts main-loop turns and restarts at
// every start position; depth and heap bound the backtracking memory (the interpreter
// keeps it on the heap, so the C stack is never at risk; JIT is not used, it ignores them).
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;
// pcre2_set_heap_limit counts kibibytes, so this allows 16 MiB of backtracking memory.
constexpr std::uint32_t kHeapLimitKib = 16 * 1024;

// Lets unique_ptr free each PCRE2 object with its matching pcre2_*_free function, given as a
// template argument so the deleter carries no state.
template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* pointer) const {
        Free(pointer);
    }
};
using Code = std::unique_ptr<pcre2_code, Deleter<pcre2_code_free>>;
using SharedCode = std::shared_ptr<const pcre2_code>;
using CompileContext = std::unique_ptr<pcre2_compile_context, Deleter<pcre2_compile_context_free>>;
using MatchContext = std::unique_ptr<pcre2_match_context, Deleter<pcre2_match_context_free>>;
using MatchData = std::unique_ptr<pcre2_match_data, Deleter<pcre2_match_data_free>>;

struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
    bool set = false;
};

// One match: the whole match first, then one span per capture group.
using Found = std::vector<Span>;

// Any kind but a property put counts as a read, so members such as Count answer both a property
// get and a method call.
bool is_read(InvokeKind kind) {
    return kind != InvokeKind::property_put;
}

PCRE2_SPTR units(std::u16string_view text) {
    return reinterpret_cast<PCRE2_SPTR>(text.data());
}

// The 0-based index an "Item" call asks for, when it names an element of `count`.
std::optional<std::size_t> item_index(std::span<const Variant> arguments, std::size_t count) {
    // Only a single argument names an item.
    if (arguments.size() != 1) {
        return std::nullopt;
    }
    const auto number = arguments[0].to_number();
    // Rejects fractions, negatives and indices past the end; NaN fails the floor comparison too.
    // With count 3: 2 gives 2, while 2.5 and 3 give nullopt.
    if (!number || *number != std::floor(*number) || *number < 0 ||
        *number >= static_cast<double>(count)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*number);
}

// The error code and offset are discarded, so a pattern that does not compile just yields null.
Code compile(std::u16string_view pattern, bool ignore_case, bool multiline) {
    const CompileContext context(pcre2_compile_context_create(nullptr));
    if (!context) {
        return nullptr;
    }
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    // No PCRE2_UTF: like JavaScript, the engine sees UTF-16 code units, so any subject is
    // valid and offsets are unit counts. No PCRE2_UCP: \w \d \s stay ASCII.
    std::uint32_t options =
        PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY;
    if (ignore_case) {
        options |= PCRE2_CASELESS;
    }
    if (multiline) {
        options |= PCRE2_MULTILINE;
    }
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    return Code(pcre2_compile(units(pattern), pattern.size(), options, &error, &error_offset,
                              context.get()));
}

// Compiled patterns by pattern and flags, shared by every object of the process: callers
// make a fresh object per call with the same few patterns, and compiling took longer than
// matching a small page. A compiled pattern is read-only while matching, so sharing it
// between threads is safe. The cache forgets everything once it is full, which bounds it
// without bookkeeping; the patterns in use come back at once.
class CodeCache {
public:
    // The key is the pattern followed by two flag units, e.g. "a+" with ignore_case and without
    // multiline gives "a+i-"; the fixed two-unit suffix keeps keys for different flag sets apart.
    SharedCode get(std::u16string_view pattern, bool ignore_case, bool multiline) {
        std::u16string key(pattern);
        key.push_back(ignore_case ? u'i' : u'-');
        key.push_back(multiline ? u'm' : u'-');
        {
            const std::lock_guard lock(mutex_);
            // A linear search, bounded by kEntries.
            const auto found = std::find_if(entries_.begin(), entries_.end(),
                                            [&](const auto& entry) { return entry.first == key; });
            if (found != entries_.end()) {
                return found->second;
            }
        }
        // Compiling runs outside the lock so other lookups need not wait. Two threads missing the
        // same key may both compile and both append, and find_if then returns the first entry.
        SharedCode code(compile(pattern, ignore_case, multiline).release(), pcre2_code_free);
        if (!code) {
            // Failures are not cached, so a bad pattern is compiled again on every lookup.
            return nullptr;
        }
        const std::lock_guard lock(mutex_);
        if (entries_.size() >= kEntries) {
            // Clearing drops only the cache's references; objects already holding a SharedCode
            // keep their code alive.
            entries_.clear();
        }
        entries_.emplace_back(std::move(key), code);
        return code;
    }

private:
    static constexpr std::size_t kEntries = 32;
    std::mutex mutex_;
    std::vector<std::pair<std::u16string, SharedCode>> entries_;
};

CodeCache& code_cache() {
    // A function-local static is initialized once, even when first calls race, and lives until
    // exit.
    static CodeCache cache;
    return cache;
}

// Every match (only the first unless `global`), or nullopt when matching failed. This is
// where PCRE2's error codes become the failure the automation layer reports.
std::optional<std::vector<Found>> find_matches(const pcre2_code* code, std::u16string_view subject,
                                               bool global) {
    // The match data has one ovector pair for the whole match and one per group, which fixes the
    // size of each Found. Both objects are made per call, so concurrent calls share only the
    // read-only code.
    const MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    const MatchContext context(pcre2_match_context_create(nullptr));
    if (!data || !context) {
        return std::nullopt;
    }
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKib);

    std::vector<Found> matches;
    std::size_t from = 0;
    // Using <= lets an empty match be tried at the very end of the subject.
    while (from <= subject.size()) {
        // Each call sees the whole subject and starts at `from`, so lookbehind can see earlier
        // text, and ^ without multiline matches only at offset 0.
        const int rc =
            pcre2_match(code, units(subject), subject.size(), from, 0, data.get(), context.get());
        if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        }
        if (rc <= 0) {
            return std::nullopt;  // a bound was hit, or memory ran out
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        // A group that took no part keeps the default Span with set false.
        Found found(pcre2_get_ovector_count(data.get()));
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (ovector[2 * i] != PCRE2_UNSET) {
                found[i] = {ovector[2 * i], ovector[2 * i + 1], true};
            }
        }
        matches.push_back(std::move(found));
        if (!global) {
            break;
        }
        // An empty match moves on by one unit, so the loop always ends.
        const Span& whole = matches.back()[0];
        // For "a*" on "ba": an empty match at [0,0] moves to 1, "a" at [1,2] moves to 2, an empty
        // match at [2,2] moves to 3 and the loop ends, giving three matches.
        from = std::max(whole.end > whole.start ? whole.end : whole.end + 1, from + 1);
    }
    return matches;
}

std::u16string_view text_of(std::u16string_view subject, const Span& span) {
    return span.set ? subject.substr(span.start, span.end - span.start) : std::u16string_view{};
}

// Appends `replacement` for one match, expanding $1..$99, $&, $`, $' and $$. A "$" that
// starts none of these, or names a group the pattern lacks, stays as it is.
void expand(std::u16string_view replacement, std::u16string_view subject, const Found& found,
            std::u16string& out) {
    // found always holds the whole match, so groups is never negative.
    const std::size_t groups = found.size() - 1;
    auto digit = [&](std::size_t at) -> std::optional<std::size_t> {
        if (at < replacement.size() && replacement[at] >= u'0' && replacement[at] <= u'9') {
            return static_cast<std::size_t>(replacement[at] - u'0');
        }
        return std::nullopt;
    };
    // With two groups, "$12" is group 1 followed by a literal "2", "$0" stays "$0", and "$$" gives
    // one "$".
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char16_t c = replacement[i];
        const char16_t next = i + 1 < replacement.size() ? replacement[i + 1] : u'\0';
        // A "$" as the last unit is copied as it is.
        if (c != u'$' || i + 1 == replacement.size()) {
            out.push_back(c);
        } else if (next == u'$') {
            out.push_back(u'$');
            ++i;
        } else if (next == u'&') {
            out.append(text_of(subject, found[0]));
            ++i;
        } else if (next == u'`') {
            // $` is the subject before the match and $' is the subject after it.
            out.append(subject.substr(0, found[0].start));
            ++i;
        } else if (next == u'\'') {
            out.append(subject.substr(found[0].end));
            ++i;
        } else if (const auto first = digit(i + 1)) {
            const auto second = digit(i + 2);
            // Two digits win when they name an existing group: with twelve groups "$12" is group
            // 12, and "$01" is group 1.
            if (second && *first * 10 + *second >= 1 && *first * 10 + *second <= groups) {
                out.append(text_of(subject, found[*first * 10 + *second]));
                i += 2;
            } else if (*first >= 1 && *first <= groups) {
                out.append(text_of(subject, found[*first]));
                ++i;
            } else {
                // Only the "$" is pushed here; the digit is copied on the next turn.
                out.push_back(c);
            }
        } else {
            out.push_back(c);
        }
    }
}

// A read-only list: the match collection and the submatches of one match.
class ItemList : public Dispatch {
public:
    // Count is reported as a 32-bit integer, and each Item read returns a copy of the stored
    // Variant.
    explicit ItemList(std::vector<Variant> items) : items_(std::move(items)) {}

    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments) override {
        if (!is_read(kind)) {
            return std::nullopt;
        }
        if (same_member(member, "Count") && arguments.empty()) {
            return Variant(static_cast<std::int32_t>(items_.size()));
        }
        if (same_member(member, "Item")) {
            if (const auto index = item_index(arguments, items_.size())) {
                return items_[*index];
            }
        }
        return std::nullopt;
    }

private:
    std::vector<Variant> items_;
};

class MatchObject : public Dispatch {
public:
    // Texts are copied, so a match outlives the subject. The int32 cast of the start is in range
    // because invoke rejects subjects longer than INT32_MAX.
    MatchObject(std::u16string_view subject, const Found& found)
        : value_(text_of(subject, found[0])),
          first_index_(static_cast<std::int32_t>(found[0].start)) {
        std::vector<Variant> groups;
        for (std::size_t i = 1; i < found.size(); ++i) {
            // An unset group becomes an Empty variant, which a script can tell apart from an empty
            // string.
            groups.push_back(found[i].set ? Variant(std::u16string(text_of(subject, found[i])))
                                          : Variant::empty());
        }
        // The list is built once, and every SubMatches read returns that same list.
        submatches_ = std::make_shared<ItemList>(std::move(groups));
    }

    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments) override {
        // Each member here is a read-only property without arguments.
        if (!is_read(kind) || !arguments.empty()) {
            return std::nullopt;
        }
        if (same_member(member, "Value")) {
            return Variant(value_);
        }
        if (same_member(member, "FirstIndex")) {
            return Variant(first_index_);
        }
        if (same_member(member, "Length")) {
            // Length counts UTF-16 units, not characters.
            return Variant(static_cast<std::int32_t>(value_.size()));
        }
        if (same_member(member, "SubMatches")) {
            return Variant(submatches_);
        }
        return std::nullopt;
    }

private:
    std::u16string value_;
    std::int32_t first_index_;
    std::shared_ptr<Dispatch> submatches_;
};

class RegExpObject : public Dispatch {
public:
    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments) override {
        // A put needs exactly one value.
        if (kind == InvokeKind::property_put) {
            return arguments.size() == 1 ? put(member, arguments[0]) : std::nullopt;
        }
        if (same_member(member, "Pattern") && arguments.empty()) {
            return Variant(pattern_);
        }
        if (bool* flag = flag_named(member); flag != nullptr && arguments.empty()) {
            return Variant(*flag);
        }
        // What remains are method calls that take the subject as the first argument.
        if (kind != InvokeKind::method || arguments.empty()) {
            return std::nullopt;
        }
        const auto subject = arguments[0].to_unicode();
        // The bound keeps every offset and length within the int32 that FirstIndex and Length
        // report.
        if (!subject || subject->size() > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        if (same_member(member, "Execute") && arguments.size() == 1) {
            return execute(*subject);
        }
        if (same_member(member, "Test") && arguments.size() == 1) {
            // With Global set, run collects every match; Test only asks whether there is at least
            // one.
            const auto matches = run(*subject);
            return matches ? std::optional<Variant>(Variant(!matches->empty())) : std::nullopt;
        }
        if (same_member(member, "Replace") && arguments.size() == 2) {
            const auto replacement = arguments[1].to_unicode();
            // A replacement that does not convert to text fails the call.
            return replacement ? replace(*subject, *replacement) : std::nullopt;
        }
        return std::nullopt;
    }

private:
    // Returns a pointer into this object, so reads and puts of a flag go through one name lookup.
    bool* flag_named(std::string_view member) {
        if (same_member(member, "IgnoreCase")) {
            return &ignore_case_;
        }
        if (same_member(member, "Global")) {
            return &global_;
        }
        if (same_member(member, "Multiline")) {
            return &multiline_;
        }
        return nullptr;
    }

    std::optional<Variant> put(std::string_view member, const Variant& value) {
        if (same_member(member, "Pattern")) {
            // An Empty value sets the empty pattern, which matches at every position.
            auto pattern = value.is_empty() ? std::u16string() : value.to_unicode();
            if (!pattern) {
                return std::nullopt;
            }
            pattern_ = std::move(*pattern);
        } else if (bool* flag = flag_named(member)) {
            const auto number = value.to_number();
            // A flag takes a number or a boolean but not a string: "1" is rejected even though it
            // converts, and 2 sets the flag to true.
            if (!number || std::holds_alternative<std::u16string>(value.value())) {
                return std::nullopt;
            }
            *flag = *number != 0;
        } else {
            return std::nullopt;
        }
        // Each successful put drops code_, so the next run looks the pattern up with the new
        // values. A failed put returns earlier and keeps it.
        code_.reset();
        return Variant::empty();
    }

    std::optional<std::vector<Found>> run(std::u16string_view subject) {
        // code_ is null before the first lookup or after a failed compile; in the second case
        // every call tries again.
        if (!code_) {
            code_ = code_cache().get(pattern_, ignore_case_, multiline_);
            if (!code_) {
                return std::nullopt;
            }
        }
        return find_matches(code_.get(), subject, global_);
    }

    std::optional<Variant> execute(std::u16string_view subject) {
        const auto matches = run(subject);
        if (!matches) {
            return std::nullopt;
        }
        std::vector<Variant> items;
        items.reserve(matches->size());
        for (const Found& found : *matches) {
            // Each MatchObject copies its texts, so the collection stays valid after the subject
            // is gone.
            items.emplace_back(std::make_shared<MatchObject>(subject, found));
        }
        return Variant(std::make_shared<ItemList>(std::move(items)));
    }

    std::optional<Variant> replace(std::u16string_view subject, std::u16string_view replacement) {
        const auto matches = run(subject);
        if (!matches) {
            return std::nullopt;
        }
        std::u16string out;
        out.reserve(subject.size());
        // copied is how far the subject has already gone into out. For "x*" with Global on "ab"
        // and replacement "-", the matches [0,0], [1,1] and [2,2] give "-a-b-".
        std::size_t copied = 0;
        for (const Found& found : *matches) {
            // The max calls keep a match that starts before `copied` from copying text twice or
            // running backwards.
            const std::size_t start = std::max(found[0].start, copied);
            out.append(subject.substr(copied, start - copied));
            expand(replacement, subject, found, out);
            copied = std::max(found[0].end, start);
        }
        out.append(subject.substr(copied));
        return Variant(std::move(out));
    }

    std::u16string pattern_;
    bool ignore_case_ = false;
    bool global_ = false;
    bool multiline_ = false;
    SharedCode code_;  // looked up on first use after a property changed
};

}  // namespace

// Each creation gets a RegExpObject with an empty pattern and all three flags off.
AutomationClass regexp_class() {
    return {kProgId, kClassId, [] { return std::make_shared<RegExpObject>(); }};
}

}  // namespace brevora
