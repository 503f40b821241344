#include "platform/regex/pattern.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <utility>

namespace brevora::regex {
namespace {

// Bounds of one pcre2_match call. The match limit counts main-loop turns and restarts at
// every start position; depth and heap bound the backtracking memory (the interpreter
// keeps it on the heap, so the C stack is never at risk). JIT code ignores depth and heap
// and keeps its backtracking on PCRE2's default 32 KiB stack, which runs out long before
// the interpreter's depth or heap bound is reached; a larger stack would let it answer
// where the interpreter fails. It counts the match limit its own way, so near the limit the
// two can differ, and only in whether a bound ends the run, never in a match they give:
// JIT code can answer a run the interpreter ends at the limit (`(a|aa)+$` over 26 "a" and
// a "!" is no match with JIT code, the match limit interpreted), and a run JIT code ends
// at its limit or stack is matched again by the interpreter (match_at()).
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;
constexpr std::uint32_t kHeapLimitKib = 16 * 1024;

template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* pointer) const {
        Free(pointer);
    }
};
using Code = std::unique_ptr<pcre2_code, Deleter<pcre2_code_free>>;
using CompileContext = std::unique_ptr<pcre2_compile_context, Deleter<pcre2_compile_context_free>>;
using MatchContext = std::unique_ptr<pcre2_match_context, Deleter<pcre2_match_context_free>>;
using MatchData = std::unique_ptr<pcre2_match_data, Deleter<pcre2_match_data_free>>;

PCRE2_SPTR units(std::u16string_view text) {
    return reinterpret_cast<PCRE2_SPTR>(text.data());
}

Code compile(std::u16string_view pattern, bool ignore_case, bool multiline,
             std::string* why = nullptr) {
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
    Code code(pcre2_compile(units(pattern), pattern.size(), options, &error, &error_offset,
                            context.get()));
    if (!code && why != nullptr) {
        std::array<PCRE2_UCHAR, 256> message{};
        const int length = pcre2_get_error_message(error, message.data(), message.size());
        why->clear();
        for (int i = 0; i < length; ++i) {
            // PCRE2's messages are ASCII.
            why->push_back(static_cast<char>(message[static_cast<std::size_t>(i)] & 0x7f));
        }
        *why += " at " + std::to_string(error_offset);
    }
    return code;
}

// Compiled patterns by pattern and flags, shared by every object of the process: callers
// make a fresh object per call with the same few patterns, and compiling took longer than
// matching a small page. A compiled pattern is read-only while matching, so sharing it
// between threads is safe. The cache forgets everything once it is full, which bounds it
// without bookkeeping; the patterns in use come back at once.
class CodeCache {
public:
    SharedCode get(std::u16string_view pattern, bool ignore_case, bool multiline) {
        {
            const std::lock_guard lock(mutex_);
            const auto found =
                std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
                    return entry.pattern == pattern && entry.ignore_case == ignore_case &&
                           entry.multiline == multiline;
                });
            if (found != entries_.end()) {
                return found->code;
            }
        }
        Code compiled = compile(pattern, ignore_case, multiline);
        if (!compiled) {
            return nullptr;
        }
        // Machine code matched the page sniff several times faster. Where it cannot be made
        // (no executable memory, no JIT in this PCRE2), matching stays interpreted.
        pcre2_jit_compile(compiled.get(), PCRE2_JIT_COMPLETE);
        SharedCode code(compiled.release(), pcre2_code_free);
        const std::lock_guard lock(mutex_);
        if (entries_.size() >= kEntries) {
            entries_.clear();
        }
        entries_.push_back({std::u16string(pattern), ignore_case, multiline, code});
        return code;
    }

private:
    struct Entry {
        std::u16string pattern;
        bool ignore_case;
        bool multiline;
        SharedCode code;
    };
    static constexpr std::size_t kEntries = 32;
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

// The bounds of every match, set once per thread: a context is only read while matching.
pcre2_match_context* bounded_context() {
    thread_local const MatchContext context = [] {
        MatchContext made(pcre2_match_context_create(nullptr));
        if (made) {
            pcre2_set_match_limit(made.get(), kMatchLimit);
            pcre2_set_depth_limit(made.get(), kDepthLimit);
            pcre2_set_heap_limit(made.get(), kHeapLimitKib);
        }
        return made;
    }();
    return context.get();
}

// JIT code scans a subject with 16-byte loads that can reach up to 15 bytes past its end
// (never past its page): 8 units.
constexpr std::size_t kJitReadsPastEnd = 8;

bool has_jit_code(const pcre2_code* code) {
    std::size_t jit_size = 0;
    return pcre2_pattern_info(code, PCRE2_INFO_JITSIZE, &jit_size) == 0 && jit_size != 0;
}

// One match from `from` on. A JIT run's match or "no match" stands; any other failure of
// it (its stack, its way of counting the match limit) is matched again by the
// interpreter, whose answer, bounds included, is the one given.
int match_at(const pcre2_code* code, bool jit, std::u16string_view subject, std::size_t from,
             pcre2_match_data* data, pcre2_match_context* context) {
    const int rc = pcre2_match(code, units(subject), subject.size(), from, 0, data, context);
    if (rc >= 0 || rc == PCRE2_ERROR_NOMATCH || !jit) {
        return rc;
    }
    return pcre2_match(code, units(subject), subject.size(), from, PCRE2_NO_JIT, data, context);
}

}  // namespace

SharedCode compile_unshared(std::u16string_view pattern, bool ignore_case, std::string* why) {
    Code compiled = compile(pattern, ignore_case, false, why);
    if (!compiled) {
        return nullptr;
    }
    pcre2_jit_compile(compiled.get(), PCRE2_JIT_COMPLETE);
    return SharedCode(compiled.release(), pcre2_code_free);
}

PaddedSubject::PaddedSubject(std::u16string&& text)
    : units_(std::move(text)), size_(units_.size()) {
    units_.append(kJitReadsPastEnd, u'\0');
}

PaddedSubject::PaddedSubject(std::u16string_view text) : size_(text.size()) {
    units_.reserve(text.size() + kJitReadsPastEnd);
    units_.assign(text);
    units_.append(kJitReadsPastEnd, u'\0');
}

std::optional<bool> test(const pcre2_code* code, const PaddedSubject& subject) {
    // One pair is enough to learn whether it matched: a match whose groups do not fit is
    // still reported, as 0.
    thread_local const MatchData data(pcre2_match_data_create(1, nullptr));
    pcre2_match_context* const context = bounded_context();
    if (!data || context == nullptr) {
        return std::nullopt;
    }
    const int rc = match_at(code, has_jit_code(code), subject.view(), 0, data.get(), context);
    if (rc == PCRE2_ERROR_NOMATCH) {
        return false;
    }
    if (rc < 0) {
        return std::nullopt;
    }
    return true;
}

SharedCode compiled_pattern(std::u16string_view pattern, bool ignore_case, bool multiline) {
    static CodeCache cache;
    return cache.get(pattern, ignore_case, multiline);
}

// This is where PCRE2's error codes become the failure the automation layer reports.
std::optional<std::vector<Found>> find_matches(const pcre2_code* code, std::u16string_view subject,
                                               bool global) {
    const MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    pcre2_match_context* const context = bounded_context();
    if (!data || context == nullptr) {
        return std::nullopt;
    }

    // JIT code matches a copy with zeroed units after its end, so that its loads past the
    // end stay in memory the program owns and wrote: a memory checker sees nothing to report.
    const bool jit = has_jit_code(code);
    std::u16string padded;
    if (jit) {
        padded.reserve(subject.size() + kJitReadsPastEnd);
        padded.assign(subject);
        padded.append(kJitReadsPastEnd, u'\0');
        subject = std::u16string_view(padded).substr(0, subject.size());
    }

    std::vector<Found> matches;
    std::size_t from = 0;
    while (from <= subject.size()) {
        const int rc = match_at(code, jit, subject, from, data.get(), context);
        if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        }
        if (rc <= 0) {
            return std::nullopt;  // a bound was hit, or memory ran out
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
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
        from = std::max(whole.end > whole.start ? whole.end : whole.end + 1, from + 1);
    }
    return matches;
}

std::u16string_view text_of(std::u16string_view subject, const Span& span) {
    return span.set ? subject.substr(span.start, span.end - span.start) : std::u16string_view{};
}

void expand(std::u16string_view replacement, std::u16string_view subject, const Found& found,
            std::u16string& out) {
    const std::size_t groups = found.size() - 1;
    auto digit = [&](std::size_t at) -> std::optional<std::size_t> {
        if (at < replacement.size() && replacement[at] >= u'0' && replacement[at] <= u'9') {
            return static_cast<std::size_t>(replacement[at] - u'0');
        }
        return std::nullopt;
    };
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char16_t c = replacement[i];
        const char16_t next = i + 1 < replacement.size() ? replacement[i + 1] : u'\0';
        if (c != u'$' || i + 1 == replacement.size()) {
            out.push_back(c);
        } else if (next == u'$') {
            out.push_back(u'$');
            ++i;
        } else if (next == u'&') {
            out.append(text_of(subject, found[0]));
            ++i;
        } else if (next == u'`') {
            out.append(subject.substr(0, found[0].start));
            ++i;
        } else if (next == u'\'') {
            out.append(subject.substr(found[0].end));
            ++i;
        } else if (const auto first = digit(i + 1)) {
            const auto second = digit(i + 2);
            if (second && *first * 10 + *second >= 1 && *first * 10 + *second <= groups) {
                out.append(text_of(subject, found[*first * 10 + *second]));
                i += 2;
            } else if (*first >= 1 && *first <= groups) {
                out.append(text_of(subject, found[*first]));
                ++i;
            } else {
                out.push_back(c);
            }
        } else {
            out.push_back(c);
        }
    }
}

}  // namespace brevora::regex
