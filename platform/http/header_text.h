#pragma once

#include <string>
#include <string_view>

// Response heads come back from libcurl as bytes and are read as Unicode.
namespace brevora::curl {

// Decodes header bytes line by line: a line that is valid UTF-8 (all ASCII lines are) is
// read as UTF-8, so a raw UTF-8 Location gives its real characters; any other line is read
// in the program's code page (GB18030), so its bytes come back unchanged as Text.
std::u16string decode_header_text(std::string_view head);

// The head without its first line (the status line).
std::string_view header_lines(std::string_view head);

}  // namespace brevora::curl
