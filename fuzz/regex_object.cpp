// RegexObject with arbitrary patterns, subjects and replacements: it must neither crash nor
// hang, the engine's bounds turning runaway matches into failures. Input: a flags byte
// (bit 0: case-sensitive, 1: multiline, 2: global, 3: quote placeholder), then
// "pattern\0replacement\0subject".
#include <algorithm>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/charset/codepage.h"
#include "text/regex_object.h"

namespace {

using brevora::Position;
using brevora::Text;
using brevora::fuzz::check;

// Caps how many matches and submatches are probed, so a pattern with many hits or groups stays
// quick.
constexpr int kMatchesRead = 8;
constexpr int kSubmatchesRead = 8;

// A found position names the bytes of the text in the subject as the object holds it.
void check_position(const Text& subject, const Text& found, Position position, bool ignore_case) {
    // An empty text is only checked to sit at 0, whatever its index.
    if (found.empty()) {
        check(position == 0, "an empty text is at 0");
        return;
    }
    if (position == -1) {
        return;
    }
    check(position >= 0 && static_cast<std::size_t>(position) + found.size() <= subject.size(),
          "a position lies inside the subject");
    const std::string_view at =
        std::string_view(subject).substr(static_cast<std::size_t>(position), found.size());
    // With case ignored only ASCII letters are compared folded; any other byte must match exactly.
    check(ignore_case ? brevora::fuzz::ascii_folded(at) == brevora::fuzz::ascii_folded(found)
                      : at == found,
          "the text stands at its position");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const bool case_sensitive = (flags & 1) != 0;
    const std::string_view pattern = input.field();
    const std::string_view replacement = input.field();
    const std::string_view subject = input.rest();

    brevora::RegexObject regex;
    // Flag bits 1, 2 and 3 give multiline, global and the quote placeholder, in that order, after
    // case sensitivity from bit 0.
    const bool ran = regex.create(pattern, subject, case_sensitive, (flags & 2) != 0,
                                  (flags & 4) != 0, (flags & 8) != 0);
    // current_pattern and replace are called only so that they run on every input; their answers
    // are not checked.
    regex.current_pattern();
    regex.replace(replacement);
    const int count = regex.match_count();
    if (!ran) {
        check(count == 0, "no matches after a failed create");
        return 0;
    }
    // The subject as the object holds it, after a round trip through Unicode, so positions are
    // checked against that rather than the raw bytes.
    const Text held = brevora::unicode_to_text(brevora::text_to_unicode(subject));
    const int groups = regex.submatch_count();
    // Index 0 and the indexes past min(count, 8) are also probed, which exercises the accessors'
    // bounds; only indexes 1 to count are checked.
    for (int match = 0; match <= std::min(count, kMatchesRead) + 1; ++match) {
        // -2 fails every branch of check_position, so a position the accessor never writes is
        // caught unless the text is empty.
        Position position = -2;
        const Text found = regex.match_text(match, &position);
        if (match >= 1 && match <= count) {
            check_position(held, found, position, !case_sensitive);
        }
        // Submatch 0 and the indexes past the group count are also probed, but only groups 1 to
        // groups are checked.
        for (int submatch = 0; submatch <= std::min(groups, kSubmatchesRead) + 1; ++submatch) {
            position = -2;
            const Text part = regex.submatch_text(match, submatch, &position);
            if (match >= 1 && match <= count && submatch >= 1 && submatch <= groups) {
                check_position(held, part, position, !case_sensitive);
            }
        }
    }
    return 0;
}
