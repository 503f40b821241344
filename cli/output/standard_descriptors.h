#pragma once

namespace brevora::cli {

// Opens /dev/null on each of standard input, output and error that the program was started
// without (`>&-`), before anything else opens a descriptor: else the first socket or file
// opened takes that number, and what is written to standard output or error lands in it
// (the transfer loop's wake-up socket, a store). Standard output so opened is read-only
// and output is refused from the start: a run whose records cannot be written ends with
// kExitWriteError, having requested nothing. Call first thing in main.
void open_closed_standard_descriptors();

}  // namespace brevora::cli
