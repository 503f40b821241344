#pragma once

#include <string_view>

namespace brevora::cli {

// Standard output, every write checked: a full disk or a closed descriptor must end the
// run with its own status, never pass for success. Used from one thread.

// Every later write fails as if it had failed with `error` (standard output was closed
// when the program started).
void refuse_output(int error);
// Writes the bytes; false once any write has failed (nothing more is written then).
bool write_output(std::string_view bytes);
// Flushes what stdio holds; false once any write has failed.
bool flush_output();
// The end of every run that wrote to standard output: flushes, and when a write failed
// says "write error: <reason>" on standard error (not for a reader that went away, as
// with `| head -1`: that is no fault of the run) and returns kExitWriteError; otherwise
// returns `status`.
int finish_output(int status);

}  // namespace brevora::cli
