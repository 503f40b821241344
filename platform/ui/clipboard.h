#pragma once

#include <optional>
#include <string_view>

#include "platform/charset/text_types.h"

namespace brevora {

// The system clipboard, as plain text. Text is GBK; the clipboard holds Unicode.
//
// On X11 the application owns what it puts on the clipboard; when the application object is
// destroyed normally, the text is handed to a running clipboard manager and stays
// pasteable after the program has ended.

// Replaces the clipboard's content with the text up to its first NUL byte, as the system's
// plain-text format keeps it. True when the clipboard holds exactly that text afterwards (an
// empty text included); false when it could not be written.
bool write_clipboard_text(std::string_view text);

// The clipboard's plain text, or nullopt when it holds none.
std::optional<Text> read_clipboard_text();

}  // namespace brevora
