#include "platform/builtin_classes.h"

#include "platform/http_request_class.h"

namespace brevora {

std::vector<AutomationClass> builtin_automation_classes() {
    return {
        http_request_class(),
    };
}

}  // namespace brevora
