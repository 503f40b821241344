#pragma once

#include <string>
#include <utility>
#include <vector>

namespace brevora::test {

// What one run of the real brevora-cli left behind.
struct CliRun {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status; -1 when it did not exit normally
};

// Runs the brevora-cli binary with these arguments, `input` on its standard input (then
// closed), and `environment` added to (or replacing in) the test's own. Standard error is
// a pipe, never a terminal, so no progress line shows.
CliRun run_cli(const std::vector<std::string>& arguments, const std::string& input = {},
               const std::vector<std::pair<std::string, std::string>>& environment = {});

// The lines of a text, each without its "\n".
std::vector<std::string> lines_of(const std::string& text);

}  // namespace brevora::test
