/*
 * Decides from a script start tag's attributes whether a browser runs it: the first type and
 * language attributes are read with character references undone, an absent or empty one means
 * JavaScript, and otherwise the derived MIME essence is compared, ASCII case ignored, with
 * "module" and a fixed list of JavaScript types.
 */
#include "text/html/script_type.h"

#include <array>
#include <optional>
#include <string>

#include "platform/charset/ascii.h"
#include "text/html/html_tag.h"

namespace brevora {
namespace {

// HTML's JavaScript MIME type essences: a script of any of these types runs.
constexpr std::array<std::string_view, 16> kJavaScriptTypes = {
    "application/ecmascript",
    "application/javascript",
    "application/x-ecmascript",
    "application/x-javascript",
    "text/ecmascript",
    "text/javascript",
    "text/javascript1.0",
    "text/javascript1.1",
    "text/javascript1.2",
    "text/javascript1.3",
    "text/javascript1.4",
    "text/javascript1.5",
    "text/jscript",
    "text/livescript",
    "text/x-ecmascript",
    "text/x-javascript",
};

}  // namespace

bool runs_as_javascript(std::string_view start_tag_after_name) {
    // Absent and present-but-empty differ here: an empty type means JavaScript, while an absent
    // one defers to language.
    std::optional<std::string> type;
    std::optional<std::string> language;
    for (const TagAttribute& attribute : read_tag_attributes(start_tag_after_name)) {
        // The first of a name counts, as HTML keeps it.
        if (!type && equal_ignoring_ascii_case(attribute.name, "type")) {
            type = undo_character_references(attribute.value);
        } else if (!language && equal_ignoring_ascii_case(attribute.name, "language")) {
            language = undo_character_references(attribute.value);
        }
    }
    if ((type && type->empty()) || (!type && (!language || language->empty()))) {
        return true;
    }
    const std::string essence =
        type ? std::string(trim_ascii_blanks(*type)) : "text/" + std::string(*language);
    if (equal_ignoring_ascii_case(essence, "module")) {
        return true;
    }
    for (const std::string_view known : kJavaScriptTypes) {
        if (equal_ignoring_ascii_case(essence, known)) {
            return true;
        }
    }
    return false;
}

}  // namespace brevora
