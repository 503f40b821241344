/*
 * Registers the regular-expression, text stream and HTTP request classes with the automation
 * registry, each through the descriptor its own file builds.
 */
#include "platform/classes/builtin_classes.h"

#include "platform/automation/automation_registry.h"
#include "platform/classes/text_stream_class.h"
#include "platform/classes/http_request_class.h"
#include "platform/classes/regexp_class.h"

namespace brevora {

void register_builtin_classes() {
    register_automation_class(regexp_class());
    register_automation_class(text_stream_class());
    register_automation_class(http_request_class());
}

}  // namespace brevora
