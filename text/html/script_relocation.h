#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The reader of the relocations a page makes by script, from untrusted text it only reads.
namespace brevora {

// The most distinct targets read from one page: a page naming more is no relocation anyway.
inline constexpr std::size_t kMostScriptTargets = 8;
// How many "<" back from a relocation the start tag of its script is looked for: markup in
// the script's strings before it ("<b>") counts. Further back, it is taken for no script.
inline constexpr std::size_t kScriptTagsBack = 16;
// How far back on its line a "//" comment before a relocation is looked for: a page of one
// long line must not cost the length of the line for every relocation on it.
inline constexpr std::size_t kCommentLookBack = 1024;

// The distinct targets, in page order and as written (JavaScript string escapes undone), of
// the relocations inside <script> elements of a page:
//   location = '...'          location.href = '...'
//   location.replace('...')   location.assign('...')
// bare or on window, document, self or top (also chained: window.top.location), with single
// or double quotes. A target must be a whole string literal: one joined to more text
// ("/x" + id), an empty one, a fragment ("#top"), one in a line comment or one with an escape
// other than \/ \\ \' \" \xHH \uHHHH (printable ASCII) is not read. Event-handler attributes
// are not scripts that run: a relocation in onclick="..." is not read, nor one in a
// <script> whose type is no JavaScript (runs_as_javascript, script_type.h). The script's
// text is raw: no character reference in it is undone. At most
// kMostScriptTargets targets; only the first kPageBytesRead of the page are read.
std::vector<std::string> script_relocation_targets(std::string_view html);

}  // namespace brevora
