/*
 * Keeps a process-wide list of class entries, searched from front to back. Register and unregister
 * key on the ProgID; creation keys on the ProgID or, for a braced name, on the class ID.
 */
#include "platform/automation/automation_registry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace brevora {
namespace {

std::vector<AutomationClass>& classes() {
    // A function-local static is built on first use, so callers during static initialisation still
    // find it.
    static std::vector<AutomationClass> registry;
    return registry;
}

auto find_by_prog_id(std::string_view prog_id) {
    return std::find_if(classes().begin(), classes().end(), [&](const AutomationClass& entry) {
        return same_member(entry.prog_id, prog_id);
    });
}

}  // namespace

std::optional<AutomationClass> register_automation_class(AutomationClass entry) {
    auto found = find_by_prog_id(entry.prog_id);
    if (found == classes().end()) {
        classes().push_back(std::move(entry));
        return std::nullopt;
    }
    // The new entry takes the old one's place in the list, and the old one is returned.
    return std::exchange(*found, std::move(entry));
}

std::optional<AutomationClass> unregister_automation_class(std::string_view prog_id) {
    auto found = find_by_prog_id(prog_id);
    if (found == classes().end()) {
        return std::nullopt;
    }
    AutomationClass removed = std::move(*found);
    classes().erase(found);
    return removed;
}

std::shared_ptr<Dispatch> create_automation_instance(std::string_view name) {
    // "{}" has size 2, so it is looked up as a ProgID, not as a class ID.
    const bool braced = name.size() > 2 && name.front() == '{' && name.back() == '}';
    for (const AutomationClass& entry : classes()) {
        const std::string_view key = braced ? std::string_view(entry.class_id) : entry.prog_id;
        if (same_member(key, name)) {
            // The first match decides; a null factory gives null and later entries with the same
            // class ID are not tried.
            return entry.factory ? entry.factory() : nullptr;
        }
    }
    return nullptr;
}

}  // namespace brevora
