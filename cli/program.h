#pragma once

namespace brevora::cli {

// The whole program: reads the command line, runs the command, returns the exit status.
int run_program(int argc, const char* const* argv);

}  // namespace brevora::cli
