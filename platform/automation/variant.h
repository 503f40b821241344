#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/charset/text_types.h"

namespace brevora {

class Dispatch;

// One automation value: nothing, a 32-bit integer, a bool, a double, a Unicode string, a
// one-dimensional byte array or an object reference. Strings travel as UTF-16; a Text
// given to or read from a Variant is converted through the code-page layer.
//
// A byte array is immutable and shared between copies of a Variant: a response body of many
// MiB handed out again and again costs no copy. to_bytes() still hands out a copy;
// take_bytes() moves the bytes out when no other Variant shares them.
class Variant {
public:
    struct Empty {};
    using Object = std::shared_ptr<Dispatch>;
    using SharedBytes = std::shared_ptr<const Bytes>;  // never null in a Variant
    using Value =
        std::variant<Empty, std::int32_t, bool, double, std::u16string, SharedBytes, Object>;

    // A new Variant holds the integer 0; use empty() for a value that holds nothing.
    Variant() : value_(std::int32_t{0}) {}
    Variant(std::int32_t number) : value_(number) {}
    Variant(bool flag) : value_(flag) {}
    Variant(double number) : value_(number) {}
    Variant(const char* text) : Variant(std::string_view(text)) {}
    Variant(const std::string& text) : Variant(std::string_view(text)) {}
    Variant(std::string_view text);
    Variant(const char16_t* text) : value_(std::u16string(text)) {}
    Variant(std::u16string text) : value_(std::move(text)) {}
    Variant(Bytes bytes);
    Variant(Object object) : value_(std::move(object)) {}

    static Variant empty() { return Variant(Empty{}); }

    template <class T>
    void assign(T&& value) {
        *this = Variant(std::forward<T>(value));
    }
    void clear() { value_ = Empty{}; }
    void copy_from(const Variant& other) { value_ = other.value_; }

    bool is_empty() const { return std::holds_alternative<Empty>(value_); }
    const Value& value() const { return value_; }

    // A string as Text, a number in decimal, a bool as "True" or "False"; empty for
    // nothing, a byte array or an object.
    Text to_text() const;
    // The contents of a byte array; empty Bytes for anything else.
    Bytes to_bytes() const;
    // The byte array itself, or null when the value is none.
    const Bytes* bytes() const;
    // The contents of a byte array, moved out when this Variant holds the only reference
    // (copied otherwise); empty Bytes for anything else. Leaves this Variant empty when it
    // held a byte array.
    Bytes take_bytes();
    // A string as UTF-16, with the same rules as to_text.
    std::optional<std::u16string> to_unicode() const;
    // The string itself, or null when the value is none: no copy of a long one.
    const std::u16string* unicode() const { return std::get_if<std::u16string>(&value_); }
    // A number, a bool (-1 or 0) or a string that spells a number.
    std::optional<double> to_number() const;
    // The referenced object, or null.
    Object to_object() const;

private:
    explicit Variant(Empty) : value_(Empty{}) {}
    Value value_;
};

}  // namespace brevora
