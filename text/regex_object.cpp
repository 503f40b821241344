/*
 * Drives the automation regex object: create sets its options and pattern, keeps the subject in a
 * Variant and runs Execute once, storing the match collection. The readers then query that
 * collection by 0-based item index, while replace and locate reuse the stored subject. A byte
 * position comes from searching the match text in the subject, not from the UTF-16 index, which is
 * only a starting point.
 */
#include "text/regex_object.h"

#include <algorithm>
#include <span>

#include "platform/automation/com_apartment.h"
#include "text/text_between.h"

namespace brevora {
namespace {

constexpr std::string_view kRegExpProgId = "VBScript.RegExp";

// A count from an automation number; out-of-range values are no count at all.
int count_of(double number) {
    // NaN fails both comparisons, so it gives 0 like a negative number or one past the int range.
    return number >= 0 && number <= 2147483647.0 ? static_cast<int>(number) : 0;
}

// The 1-based position of the first byte of the character that holds byte `start`, so a
// search begun there steps along real character boundaries.
Position character_start(std::string_view text, Position start) {
    std::size_t at = 0;
    while (at < text.size()) {
        // A byte of 0x80 or above leads a two-byte character. For "ab", one two-byte character and
        // "c", a start of 4 stops the walk at offset 2 and gives 3, the lead byte; a start of 5
        // gives 5.
        const std::size_t next = at + (static_cast<unsigned char>(text[at]) >= 0x80 ? 2 : 1);
        if (static_cast<Position>(next) >= start) {
            break;
        }
        at = next;
    }
    return static_cast<Position>(at) + 1;
}

}  // namespace

RegexObject::RegexObject() {
    co_initialize();
}

RegexObject::~RegexObject() {
    // The objects and the subject are released before co_uninitialize, while the apartment they
    // were made in is still open.
    regex.clear();
    matches.clear();
    stored_subject.clear();
    co_uninitialize();
}

bool RegexObject::create(std::string_view pattern, std::string_view subject, bool case_sensitive,
                         bool multiline, bool global, bool quote_placeholder) {
    regex.clear();
    matches.clear();
    regex.create(kRegExpProgId);
    regex.put("IgnoreCase", Variant(!case_sensitive));
    regex.put("Multiline", Variant(multiline));
    // The object has no such property: the write fails and "." keeps not matching "\n".
    regex.put("Singleline", Variant(true));
    regex.put("Global", Variant(global));
    regex.put("Pattern", Variant(quote_placeholder ? replace_all(pattern, kQuotePlaceholder, "\"")
                                                   : Text(pattern)));
    // The subject stays in the object, because replace and locate work on it after create returns.
    stored_subject.assign(subject);
    matches = regex.call_object_with("Execute", std::span<const Variant>(&stored_subject, 1));
    return !matches.is_empty();
}

Text RegexObject::current_pattern() {
    return regex.get_text("Pattern");
}

Text RegexObject::replace(std::string_view replacement) {
    Variant value;
    value.assign(replacement);
    // Replace always runs on the stored subject, so repeated calls each start from the original
    // text and never from an earlier result.
    Text result = regex.call_text("Replace", stored_subject, value);
    value.clear();
    return result;
}

int RegexObject::match_count() {
    return count_of(matches.get_number("Count"));
}

Text RegexObject::match_text(int match, Position* position) {
    // The collection is 0-based, hence match - 1.
    AutomationObject item = matches.get_object("Item", match - 1);
    Text value = item.get_text("Value");
    if (position != nullptr) {
        *position = locate(value, item.get_number("FirstIndex"));
    }
    return value;
}

Text RegexObject::submatch_text(int match, int submatch, Position* position) {
    AutomationObject item = matches.get_object("Item", match - 1);
    Text value = item.get_object("SubMatches").get_text("Item", submatch - 1);
    if (position != nullptr) {
        *position = locate(value, item.get_number("FirstIndex"));
    }
    return value;
}

int RegexObject::submatch_count() {
    // Only the first match is read, because every match of one pattern has the same number of
    // groups.
    return count_of(matches.get_object("Item", 0).get_object("SubMatches").get_number("Count"));
}

Position RegexObject::locate(std::string_view found, double first_index) {
    if (found.empty()) {
        return 0;
    }
    const Text subject = stored_subject.to_text();
    // A 0 or negative index becomes 1, the first byte.
    const auto start = static_cast<Position>(std::clamp(first_index, 1.0, 2147483647.0));
    const bool ignore_case = regex.get_number("IgnoreCase") != 0;
    // The search starts at the character boundary before the index, so a hit never begins on a
    // trail byte.
    const Position at = search(subject, found, character_start(subject, start), ignore_case);
    return at < 1 ? -1 : at - 1;
}

}  // namespace brevora
