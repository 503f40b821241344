#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/automation/variant.h"

namespace brevora {

enum class InvokeKind { method, property_get, property_put };

// The late-bound face of an automation class. Member names are matched without regard to
// ASCII case, as automation clients expect. For a property put the value is the last
// argument, after the indexes.
class Dispatch {
public:
    virtual ~Dispatch() = default;

    // The member's result (an empty Variant for a method without one), or nullopt when the
    // object has no such member, rejects the arguments, or the member itself failed.
    virtual std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                          std::span<const Variant> arguments) = 0;

    // The member's result as Text, for callers that want nothing else: the same as
    // invoke(...)->to_text(). An object that can make that Text without going through a
    // UTF-16 string overrides it.
    virtual std::optional<Text> invoke_text(std::string_view member, InvokeKind kind,
                                            std::span<const Variant> arguments) {
        auto result = invoke(member, kind, arguments);
        return result ? std::optional<Text>(result->to_text()) : std::nullopt;
    }
};

// Whether two member names are the same, ASCII letters compared without case.
bool same_member(std::string_view a, std::string_view b);

}  // namespace brevora
