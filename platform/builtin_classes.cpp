/*
 * Gathers the three built-in class entries, each made by its own file's function, into one list in
 * the order shown; registering them is left to the caller.
 */
#include "platform/builtin_classes.h"

#include "platform/http_request_class.h"
#include "platform/regexp_class.h"
#include "platform/text_stream_class.h"

namespace brevora {

std::vector<AutomationClass> builtin_automation_classes() {
    return {
        regexp_class(),
        text_stream_class(),
        http_request_class(),
    };
}

}  // namespace brevora
