#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"
#include "platform/charset/text_types.h"

namespace brevora {

// An automation object handle: empty, or one counted reference to an object created from
// the class registry. Every call on an empty handle, on a member the object lacks, or that
// the object fails, gives the empty value of the kind asked for; put gives false. Nothing
// is thrown and nothing else is reported.
class AutomationObject {
public:
    AutomationObject() = default;
    explicit AutomationObject(std::shared_ptr<Dispatch> object) : object_(std::move(object)) {}

    // Creates an instance of the class registered under a ProgID, or under a class ID
    // written in braces. On failure the handle keeps what it held.
    bool create(std::string_view prog_id);

    template <class... Args>
    bool call(std::string_view member, const Args&... arguments) {
        return invoke_packed(member, InvokeKind::method, arguments...).has_value();
    }
    template <class... Args>
    Text call_text(std::string_view member, const Args&... arguments) {
        return invoke_text_packed(member, InvokeKind::method, arguments...).value_or(Text{});
    }
    template <class... Args>
    AutomationObject call_object(std::string_view member, const Args&... arguments) {
        return object_of(invoke_packed(member, InvokeKind::method, arguments...));
    }

    // As call and call_object, with arguments the caller holds: a long string (a regular
    // expression's subject) or byte array is not copied on its way to the object.
    bool call_with(std::string_view member, std::span<const Variant> arguments) {
        return invoke(member, InvokeKind::method, arguments).has_value();
    }
    AutomationObject call_object_with(std::string_view member, std::span<const Variant> arguments) {
        return object_of(invoke(member, InvokeKind::method, arguments));
    }

    template <class... Args>
    Text get_text(std::string_view member, const Args&... indexes) {
        return invoke_text_packed(member, InvokeKind::property_get, indexes...).value_or(Text{});
    }
    template <class... Args>
    double get_number(std::string_view member, const Args&... indexes) {
        return number_of(invoke_packed(member, InvokeKind::property_get, indexes...));
    }
    template <class... Args>
    AutomationObject get_object(std::string_view member, const Args&... indexes) {
        return object_of(invoke_packed(member, InvokeKind::property_get, indexes...));
    }
    template <class... Args>
    Variant get_variant(std::string_view member, const Args&... indexes) {
        return variant_of(invoke_packed(member, InvokeKind::property_get, indexes...));
    }

    bool put(std::string_view member, const Variant& value) {
        return invoke(member, InvokeKind::property_put, std::span<const Variant>(&value, 1))
            .has_value();
    }
    bool put(std::string_view member, std::initializer_list<Variant> indexes, const Variant& value);

    void clear() { object_.reset(); }
    bool is_empty() const { return object_ == nullptr; }
    void copy_from(const AutomationObject& other) { object_ = other.object_; }

    const std::shared_ptr<Dispatch>& dispatch() const { return object_; }

private:
    static Variant argument(const AutomationObject& object) { return Variant(object.object_); }
    template <class T>
    static Variant argument(const T& value) {
        return Variant(value);
    }

    static double number_of(const std::optional<Variant>& result);
    static AutomationObject object_of(const std::optional<Variant>& result);
    static Variant variant_of(const std::optional<Variant>& result);

    // The object to call, with the last automation error cleared.
    std::shared_ptr<Dispatch> callee() const;
    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments);
    std::optional<Text> invoke_text(std::string_view member, InvokeKind kind,
                                    std::span<const Variant> arguments);

    // The arguments of one call, held on the stack for its length.
    template <class... Args>
    std::optional<Variant> invoke_packed(std::string_view member, InvokeKind kind,
                                         const Args&... arguments) {
        const std::array<Variant, sizeof...(Args)> held{argument(arguments)...};
        return invoke(member, kind, held);
    }
    template <class... Args>
    std::optional<Text> invoke_text_packed(std::string_view member, InvokeKind kind,
                                           const Args&... arguments) {
        const std::array<Variant, sizeof...(Args)> held{argument(arguments)...};
        return invoke_text(member, kind, held);
    }

    std::shared_ptr<Dispatch> object_;
};

}  // namespace brevora
