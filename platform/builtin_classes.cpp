#include "platform/builtin_classes.h"

namespace brevora {

std::vector<AutomationClass> builtin_automation_classes() {
    return {};
}

}  // namespace brevora
