#pragma once

namespace brevora {

// The automation runtime's error record of the calling thread, as objects leave it for
// their callers: an object whose member fails may store a code saying why, and every call
// through AutomationObject clears it first, so what a caller reads right after a call is
// that call's own reason (0 when the object left none). The codes are the object's own.
void set_automation_error(int code);
int automation_error();
void clear_automation_error();

}  // namespace brevora
