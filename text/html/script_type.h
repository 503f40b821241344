#pragma once

#include <string_view>

// Which <script> elements of an untrusted page a browser runs: only their relocations are
// hops. Reads, never runs.
namespace brevora {

// Whether a <script> start tag, read from just after its name, makes a script a browser
// runs, as HTML decides it from the first type and language attributes: neither, or an
// empty one, is JavaScript; else the type (blanks trimmed, character references undone, or
// "text/" and the language when there is no type) must be a JavaScript MIME type
// ("text/javascript", "application/ecmascript", "text/jscript", ...) or "module", ASCII
// case ignored, with no parameters. A data block ("application/ld+json",
// "application/json", "text/template", "text/x-handlebars-template") is not run.
bool runs_as_javascript(std::string_view start_tag_after_name);

}  // namespace brevora
