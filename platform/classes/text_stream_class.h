#pragma once

#include "platform/automation/automation_registry.h"

namespace brevora {

// "Adodb.Stream", an in-memory byte stream that reads back as text in a named charset,
// over iconv. Members:
//   "Type" (1 binary, 2 text; default 2), changed only at position 0 of an open stream;
//   "Mode" (stored, default 0), only while closed; "Open", "Close";
//   "Write"(byte array), binary streams only: overwrites from "Position" and moves past it;
//   "Position" (bytes, 0 to the size), "Size";
//   "Charset" (default "Unicode"), a label as pages write it (see charset_labels.h), put
//   only at position 0; an unknown label is refused and the charset stays as it was;
//   "ReadText"() or ReadText(-1), text streams only: the bytes from "Position" to the end
//   decoded as a string, a leading byte-order mark of the charset dropped, every invalid
//   sequence replaced by U+FFFD; the position moves to the end.
// Members called in the wrong state fail, as ADO's do.
AutomationClass text_stream_class();

}  // namespace brevora
