#pragma once

#include <string_view>

#include "platform/automation/automation_object.h"
#include "platform/automation/variant.h"
#include "platform/charset/text_types.h"
#include "text/text_primitives.h"

namespace brevora {

// One pattern run over one subject through the "VBScript.RegExp" automation object, with
// the matches handed out as Text. Match and submatch indexes are 1-based; positions are
// 0-based byte offsets into the subject. Every read after a failed or missing create gives
// an empty Text or 0.
//
// Each instance brackets its life with one co_initialize and one co_uninitialize. It is
// not copyable: a copy would share the objects yet balance the apartment a second time.
class RegexObject {
public:
    RegexObject();
    ~RegexObject();
    RegexObject(const RegexObject&) = delete;
    RegexObject& operator=(const RegexObject&) = delete;

    // Runs `pattern` over `subject`, replacing what an earlier create left. True when the
    // expression ran, whether it matched or not; false for an invalid pattern, a match that
    // exceeded the engine's bounds, or a missing "VBScript.RegExp". With quote_placeholder,
    // each "#引号" in the pattern stands for a double quote.
    bool create(std::string_view pattern, std::string_view subject, bool case_sensitive = false,
                bool multiline = true, bool global = true, bool quote_placeholder = false);

    // The pattern as the object holds it; empty before the first create.
    Text current_pattern();

    // The subject with every match (only the first without global) replaced; "$1", "$&"
    // and the like refer to the match.
    Text replace(std::string_view replacement);

    int match_count();

    // With `position`, the byte offset is found by searching the text in the subject from
    // the match's UTF-16 index taken as a 1-based byte position (moved back to the start of
    // the character it falls in), ignoring ASCII case when the expression does. An earlier
    // occurrence in that stretch wins; an empty text gives 0 and a text not found -1.
    Text match_text(int match, Position* position = nullptr);
    Text submatch_text(int match, int submatch, Position* position = nullptr);

    // The number of capture groups, read from the first match; 0 without a match.
    int submatch_count();

private:
    Position locate(std::string_view found, double first_index);

    AutomationObject regex;
    AutomationObject matches;
    Variant stored_subject;
};

}  // namespace brevora
