#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace brevora {

using ClassFactory = std::function<std::shared_ptr<Dispatch>()>;

struct AutomationClass {
    std::string prog_id;   // matched without regard to ASCII case
    std::string class_id;  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", matched likewise
    ClassFactory factory;  // may return null: creation then fails
};

// The registry starts empty and knows no class of its own: the program registers the
// classes it offers at start-up. It is not guarded by a lock, so classes are registered
// before any second thread exists.

// Registers a class, replacing one with the same ProgID; returns the one replaced.
std::optional<AutomationClass> register_automation_class(AutomationClass entry);

// Removes the class with this ProgID; returns it.
std::optional<AutomationClass> unregister_automation_class(std::string_view prog_id);

// A new instance of the class registered under the ProgID, or under the class ID when the
// name is written in braces; null when there is no such class or its factory fails.
std::shared_ptr<Dispatch> create_automation_instance(std::string_view name);

}  // namespace brevora
