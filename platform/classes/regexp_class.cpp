/*
 * Implements the regular-expression automation object and the read-only objects its Execute
 * returns. RegExpObject keeps the pattern and three flags, and compiles them through
 * regex::compiled_pattern on first use. The compiled code is cached in code_ and dropped by every
 * successful property put. Execute, Test and Replace all go through run(), which returns the Found
 * spans. Execute turns each Found into a MatchObject that copies its text out of the subject, and
 * gathers them in an ItemList, as it does each match's submatches.
 */
#include "platform/classes/regexp_class.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/regex/pattern.h"

namespace brevora {
namespace {

constexpr const char* kProgId = "VBScript.RegExp";
constexpr const char* kClassId = "{5b0f3c21-8e4d-4a6b-9d17-2f6a0c9e4b71}";

using regex::Found;
using regex::SharedCode;
using regex::Span;
using regex::text_of;

// Anything but a property put counts as a read, so a method call may read Count, Item or a
// property.
bool is_read(InvokeKind kind) {
    return kind != InvokeKind::property_put;
}

// The 0-based index an "Item" call asks for, when it names an element of `count`.
std::optional<std::size_t> item_index(std::span<const Variant> arguments, std::size_t count) {
    // Accepts one argument holding a whole number from 0 to count - 1. With count 3, 2.0 gives 2,
    // while 2.5, 3 and NaN fail the comparisons and are refused.
    if (arguments.size() != 1) {
        return std::nullopt;
    }
    const auto number = arguments[0].to_number();
    if (!number || *number != std::floor(*number) || *number < 0 ||
        *number >= static_cast<double>(count)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*number);
}

// A read-only list: the match collection and the submatches of one match.
class ItemList : public Dispatch {
public:
    explicit ItemList(std::vector<Variant> items) : items_(std::move(items)) {}

    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments) override {
        if (!is_read(kind)) {
            return std::nullopt;
        }
        // Count is reported as an int32 to match the other numbers.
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
    MatchObject(std::u16string_view subject, const Found& found)
        : value_(text_of(subject, found[0])),
          first_index_(static_cast<std::int32_t>(found[0].start)) {
        std::vector<Variant> groups;
        // Group 0 is the whole match, so the submatches start at 1. A group that took no part
        // yields Empty, not an empty string.
        for (std::size_t i = 1; i < found.size(); ++i) {
            groups.push_back(found[i].set ? Variant(std::u16string(text_of(subject, found[i])))
                                          : Variant::empty());
        }
        submatches_ = std::make_shared<ItemList>(std::move(groups));
    }

    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments) override {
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
            // The length is counted in UTF-16 units, the same units as FirstIndex.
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
        // Every writable member takes exactly one value.
        if (kind == InvokeKind::property_put) {
            return arguments.size() == 1 ? put(member, arguments[0]) : std::nullopt;
        }
        if (same_member(member, "Pattern") && arguments.empty()) {
            return Variant(pattern_);
        }
        if (bool* flag = flag_named(member); flag != nullptr && arguments.empty()) {
            return Variant(*flag);
        }
        // Execute, Test and Replace must be called as methods and need a subject.
        if (kind != InvokeKind::method || arguments.empty()) {
            return std::nullopt;
        }
        // The subject is read where the argument holds it: a page's text is not copied.
        std::optional<std::u16string> converted;
        // unicode() gives the string the argument already holds. Only other kinds of value are
        // converted into the local copy.
        const std::u16string* subject = arguments[0].unicode();
        if (subject == nullptr) {
            converted = arguments[0].to_unicode();
            subject = converted ? &*converted : nullptr;
        }
        // Offsets and lengths go out as int32, so a longer subject is refused.
        if (subject == nullptr || subject->size() > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        if (same_member(member, "Execute") && arguments.size() == 1) {
            return execute(*subject);
        }
        if (same_member(member, "Test") && arguments.size() == 1) {
            const auto matches = run(*subject);
            // Test is true when run() found at least one match, and fails when the pattern does
            // not compile.
            return matches ? std::optional<Variant>(Variant(!matches->empty())) : std::nullopt;
        }
        if (same_member(member, "Replace") && arguments.size() == 2) {
            const auto replacement = arguments[1].to_unicode();
            return replacement ? replace(*subject, *replacement) : std::nullopt;
        }
        return std::nullopt;
    }

private:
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
            // An Empty value sets the empty pattern without converting.
            auto pattern = value.is_empty() ? std::u16string() : value.to_unicode();
            if (!pattern) {
                return std::nullopt;
            }
            pattern_ = std::move(*pattern);
        } else if (bool* flag = flag_named(member)) {
            const auto number = value.to_number();
            // A string is refused even when it reads as a number, so "1" fails. Numbers and
            // booleans set the flag.
            if (!number || std::holds_alternative<std::u16string>(value.value())) {
                return std::nullopt;
            }
            *flag = *number != 0;
        } else {
            return std::nullopt;
        }
        // Any successful put drops the compiled code, Global included, so the next run compiles
        // from the current settings.
        code_.reset();
        return Variant::empty();
    }

    std::optional<std::vector<Found>> run(std::u16string_view subject) {
        if (!code_) {
            // A pattern that fails to compile leaves code_ empty, so every later call tries again
            // and fails until a put changes the settings.
            code_ = regex::compiled_pattern(pattern_, ignore_case_, multiline_);
            if (!code_) {
                return std::nullopt;
            }
        }
        // global_ is passed at match time and decides whether every match or only the first is
        // returned.
        return regex::find_matches(code_.get(), subject, global_);
    }

    std::optional<Variant> execute(std::u16string_view subject) {
        const auto matches = run(subject);
        if (!matches) {
            return std::nullopt;
        }
        std::vector<Variant> items;
        items.reserve(matches->size());
        for (const Found& found : *matches) {
            // Each MatchObject copies its text out of the subject, so the collection outlives the
            // argument that held it.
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
        std::size_t copied = 0;
        for (const Found& found : *matches) {
            // Clamping to copied keeps a match that starts before the end of the previous one from
            // copying text twice. With copied at 5 and a start of 3, start becomes 5 and nothing
            // is appended.
            const std::size_t start = std::max(found[0].start, copied);
            out.append(subject.substr(copied, start - copied));
            regex::expand(replacement, subject, found, out);
            copied = std::max(found[0].end, start);
        }
        // The text after the last match is copied unchanged. With no match, this is the whole
        // subject.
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

AutomationClass regexp_class() {
    // Each creation through this descriptor makes a fresh object with an empty pattern and all
    // three flags off.
    return {kProgId, kClassId, [] { return std::make_shared<RegExpObject>(); }};
}

}  // namespace brevora
