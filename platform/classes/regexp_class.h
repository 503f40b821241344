#pragma once

#include "platform/automation/automation_registry.h"

namespace brevora {

// "VBScript.RegExp", over PCRE2's 16-bit library with JavaScript-like rules: subjects and
// patterns are UTF-16 code units, "." matches anything but a line feed, \w \d \s are ASCII,
// case folding is ASCII only, and "^" "$" see only "\n" as a line end.
//
// Properties "Pattern", "IgnoreCase", "Global", "Multiline" (all off or empty at first).
// "Execute"(subject) gives a collection ("Count", "Item"(i)) of matches ("Value",
// "FirstIndex" and "Length" in UTF-16 units, "SubMatches": "Count", "Item"(i), Empty for a
// group that took no part); "Replace"(subject, replacement) understands $1..$99, $&, $`,
// $' and $$; "Test"(subject) tells whether there is a match. Without "Global" only the
// first match counts; an empty match moves the next search on by one unit.
//
// An invalid pattern, or a match that runs into the backtracking, depth or memory bounds,
// makes "Execute", "Replace" and "Test" fail. The backtracking bound holds per start
// position, so the work of one call grows at most linearly with the subject's length.
AutomationClass regexp_class();

}  // namespace brevora
