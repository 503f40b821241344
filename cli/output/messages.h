#pragma once

#include <string_view>

namespace brevora::cli {

inline constexpr std::string_view kProgramName = "brevora-cli";

// Every message to standard error goes through here: one line, "brevora-cli: " in front.
// A progress line on the terminal is cleared first so the message stands on its own line.
void tell(std::string_view message);

// The one-line progress display on standard error, rewritten in place; the caller decides
// whether standard error is a terminal. clear_status erases it. While it shows, an
// interrupt or termination signal erases it before the program ends by that signal. On a
// terminal without cursor control (TERM unset, empty or "dumb") it is rewritten with a
// carriage return and spaces alone, never escape sequences.
void show_status(std::string_view line);
void clear_status();

}  // namespace brevora::cli
