/*
 * Wraps a Dispatch reference so callers get plain values instead of optionals. Every invoke and
 * invoke_text first goes through callee, which clears the thread's automation error and takes its
 * own reference. The static helpers then turn a missing result into 0, an empty handle or an empty
 * Variant.
 */
#include "platform/automation/automation_object.h"

#include "platform/automation/automation_error.h"
#include "platform/automation/automation_registry.h"
#include "platform/charset/ascii.h"

namespace brevora {

// The handle is overwritten only after a successful creation.
bool AutomationObject::create(std::string_view prog_id) {
    auto instance = create_automation_instance(prog_id);
    if (!instance) {
        return false;
    }
    object_ = std::move(instance);
    return true;
}

// Indexes come first and the value last, the order Dispatch expects for a property put.
bool AutomationObject::put(std::string_view member, std::initializer_list<Variant> indexes,
                           const Variant& value) {
    std::vector<Variant> arguments(indexes);
    arguments.push_back(value);
    return invoke(member, InvokeKind::property_put, arguments).has_value();
}

std::shared_ptr<Dispatch> AutomationObject::callee() const {
    clear_automation_error();
    // A reference of our own: the member may release the caller's last one.
    return object_;
}

std::optional<Variant> AutomationObject::invoke(std::string_view member, InvokeKind kind,
                                                std::span<const Variant> arguments) {
    const auto object = callee();
    // An empty handle returns nullopt without calling anything.
    return object ? object->invoke(member, kind, arguments) : std::nullopt;
}

std::optional<Text> AutomationObject::invoke_text(std::string_view member, InvokeKind kind,
                                                  std::span<const Variant> arguments) {
    const auto object = callee();
    return object ? object->invoke_text(member, kind, arguments) : std::nullopt;
}

double AutomationObject::number_of(const std::optional<Variant>& result) {
    // A result that is present but not numeric also gives 0.0.
    return result ? result->to_number().value_or(0.0) : 0.0;
}

AutomationObject AutomationObject::object_of(const std::optional<Variant>& result) {
    return AutomationObject(result ? result->to_object() : nullptr);
}

Variant AutomationObject::variant_of(const std::optional<Variant>& result) {
    return result ? *result : Variant::empty();
}

// Defines the comparison Dispatch declares, by ASCII case folding alone.
bool same_member(std::string_view a, std::string_view b) {
    return equal_ignoring_ascii_case(a, b);
}

}  // namespace brevora
