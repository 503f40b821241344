/*
 * Converts the held alternative on request. Text passes through the code-page layer to and from
 * UTF-16, byte arrays are shared between copies, and a string counts as a number only when it is
 * ASCII and spells one completely.
 */
#include "platform/automation/variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/charset/codepage.h"

namespace brevora {
namespace {

// std::to_chars writes the shortest form that reads back as the same double; 32 bytes hold any
// such form.
std::string number_text(double number) {
    char buffer[32];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), number);
    return std::string(buffer, result.ptr);
}

// Merges several lambdas into one visitor, so std::visit picks the lambda by the held
// alternative's type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Clang before 17 deduces no template arguments for aggregates without a guide.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

Variant::Variant(std::string_view text) : value_(text_to_unicode(text)) {}

// Made as a mutable vector behind a const view, so that take_bytes() may move it out once
// it is the only owner. This is the only way a byte array gets into a Variant.
Variant::Variant(Bytes bytes) : value_(SharedBytes(std::make_shared<Bytes>(std::move(bytes)))) {}

// A held string is copied out as it is. Numbers and bools go through to_text and are widened one
// byte to one unit.
std::optional<std::u16string> Variant::to_unicode() const {
    if (const auto* text = std::get_if<std::u16string>(&value_)) {
        return *text;
    }
    if (is_empty() || std::holds_alternative<SharedBytes>(value_) ||
        std::holds_alternative<Object>(value_)) {
        return std::nullopt;
    }
    const Text text = to_text();
    return std::u16string(text.begin(), text.end());  // decimal digits and words are ASCII
}

Text Variant::to_text() const {
    return std::visit(Overloaded{
                          [](const Empty&) { return Text{}; },
                          [](std::int32_t number) { return std::to_string(number); },
                          [](bool flag) { return Text(flag ? "True" : "False"); },
                          [](double number) { return number_text(number); },
                          [](const std::u16string& text) { return unicode_to_text(text); },
                          [](const SharedBytes&) { return Text{}; },
                          [](const Object&) { return Text{}; },
                      },
                      value_);
}

Bytes Variant::to_bytes() const {
    const Bytes* held = bytes();
    return held ? *held : Bytes{};
}

const Bytes* Variant::bytes() const {
    const auto* shared = std::get_if<SharedBytes>(&value_);
    return shared ? shared->get() : nullptr;
}

Bytes Variant::take_bytes() {
    auto* shared = std::get_if<SharedBytes>(&value_);
    if (!shared || !*shared) {
        return {};
    }
    Bytes taken;
    // A count of 1 means no other Variant shares the array, so it can be moved; otherwise it is
    // copied.
    if (shared->use_count() == 1) {
        // Every held array was made non-const (see the constructors); no one else sees it.
        taken = std::move(const_cast<Bytes&>(**shared));
    } else {
        taken = **shared;
    }
    // The Variant is left empty whether the bytes were moved or copied.
    value_ = Empty{};
    return taken;
}

std::optional<double> Variant::to_number() const {
    if (const auto* number = std::get_if<std::int32_t>(&value_)) {
        return *number;
    }
    if (const auto* number = std::get_if<double>(&value_)) {
        return *number;
    }
    if (const auto* flag = std::get_if<bool>(&value_)) {
        // True is -1, the automation convention for a true bool.
        return *flag ? -1.0 : 0.0;
    }
    if (const auto* text = std::get_if<std::u16string>(&value_)) {
        std::string ascii;
        for (char16_t unit : *text) {
            if (unit > 0x7F) {
                return std::nullopt;
            }
            ascii.push_back(static_cast<char>(unit));
        }
        double number = 0;
        const char* first = ascii.data();
        const char* last = first + ascii.size();
        // Leading spaces are skipped but trailing ones are not: " 12" gives 12, while "12 " gives
        // nullopt because ptr stops before last.
        while (first != last && *first == ' ') {
            ++first;
        }
        const auto result = std::from_chars(first, last, number);
        // An empty string, a leading '+', or "inf" and "nan" (parsed but not finite) all give
        // nullopt.
        if (result.ec != std::errc{} || result.ptr != last || !std::isfinite(number)) {
            return std::nullopt;
        }
        return number;
    }
    return std::nullopt;
}

Variant::Object Variant::to_object() const {
    if (const auto* object = std::get_if<Object>(&value_)) {
        return *object;
    }
    return nullptr;
}

}  // namespace brevora
