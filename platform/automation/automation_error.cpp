#include "platform/automation/automation_error.h"

namespace brevora {
namespace {

// Per thread, like the runtime's error information: calls on other threads never see it.
thread_local int last_code = 0;

}  // namespace

void set_automation_error(int code) {
    last_code = code;
}

int automation_error() {
    return last_code;
}

void clear_automation_error() {
    last_code = 0;
}

}  // namespace brevora
