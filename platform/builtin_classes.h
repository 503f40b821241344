#pragma once

#include <vector>

#include "platform/automation_registry.h"

namespace brevora {

// The classes every process starts with: the HTTP request object, the text stream and the
// regular-expression object.
std::vector<AutomationClass> builtin_automation_classes();

}  // namespace brevora
