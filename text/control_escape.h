#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Untrusted text (from a server or from the input) made safe to print on a terminal: no
// byte that a terminal acts on reaches it raw. Pure functions, independent of the locale.
namespace brevora {

// The C0 controls the caller's own format writes and may keep raw, one bit per byte value
// (bit 9 for tab). Everything else that escape_controls() escapes is escaped regardless.
using KeptControls = std::uint32_t;
inline constexpr KeptControls kKeepNoControls = 0;
inline constexpr KeptControls kKeepTab = KeptControls{1} << 9;

// Shows, in place of the character:
//   C0 controls (U+0000..U+001F) and DEL              as \x00 .. \x1f, \x7f
//   C1 controls written in UTF-8 (U+0080..U+009F)     as \u0080 .. \u009f
//   bidirectional controls (U+061C, U+200E, U+200F,
//     U+202A..U+202E, U+2066..U+2069)                 as \u061c, \u202e, ...
//   each byte that starts no valid UTF-8 sequence     as \xNN (so a raw C1 byte too)
// with lower-case hex digits. A backslash stays as it is: text free of these characters
// comes back byte for byte, which keeps addresses usable by the next program in a pipe.
// The price is that a literal "\x1b" in the text reads like an escaped ESC; what matters
// on a terminal is that the ESC itself never gets there.
// Valid UTF-8 is strict: overlong forms, surrogates and values above U+10FFFF are invalid.
std::string escape_controls(std::string_view utf8, KeptControls keep = kKeepNoControls);

// True when escape_controls() would change the text, other than for invalid bytes at
// 0xA0 and above (a Latin-1 letter is odd in a field value, not dangerous). A header
// value holding one is not an address.
bool holds_controls(std::string_view utf8);

// True when the bytes hold a control character: C0, DEL, or a C1 or bidirectional control
// written in UTF-8. A byte that starts no UTF-8 sequence is no character and does not
// count: an address a server names may be in another encoding (GBK's lead bytes run from
// 0x81), and the address reader percent-encodes such bytes as they are.
bool holds_control_characters(std::string_view bytes);

// The text cut so that it is at most max_bytes long: unchanged when it fits, otherwise
// the longest start that ends on a character boundary (an invalid byte counts as one
// character) with "..." after it, all within max_bytes.
std::string cut_text(std::string_view utf8, std::size_t max_bytes);

// escape_controls() and then cut_text(), except that the cut never splits an escape: what
// a reason shows of a server's text.
std::string escape_and_cut(std::string_view utf8, std::size_t max_bytes,
                           KeptControls keep = kKeepNoControls);

// How much of one untrusted piece a one-line reason shows.
inline constexpr std::size_t kReasonTextBytes = 256;

}  // namespace brevora
