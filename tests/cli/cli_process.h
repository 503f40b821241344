#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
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

// The path of the brevora-cli binary under test.
std::string cli_program();

// How a ChildProcess starts beside its arguments.
struct ChildSetup {
    std::vector<std::pair<std::string, std::string>> environment;
    std::string stdout_path;      // when set, standard output goes to this file instead
    bool ignore_sigpipe = false;  // as a shell started with SIGPIPE ignored leaves it
};

// A program run step by step: its standard input written when the test says, its standard
// output read as it comes (standard error collected beside it). Killed if still running
// when destroyed.
class ChildProcess {
public:
    using Setup = ChildSetup;
    // `argv[0]` is the program's path.
    explicit ChildProcess(const std::vector<std::string>& argv, const ChildSetup& setup = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void write_input(std::string_view bytes);
    void close_input();
    // The next line of standard output without its "\n", or nothing if none came within
    // `limit` (or the output ended).
    std::optional<std::string> read_line(std::chrono::milliseconds limit);
    // Reads standard output until `text` has appeared in what was read since the start, at
    // most for `limit`; whether it did.
    bool wait_for_output(std::string_view text, std::chrono::milliseconds limit);
    // The reader of standard output goes away, as `| head -1` does.
    void close_output();
    // Closes the input (unless told not to: another thread still writes it), reads both
    // streams to their end and waits for the exit.
    CliRun finish(bool close_input_first = true);
    const std::string& output_so_far() const { return out_; }

private:
    bool read_some(std::chrono::milliseconds limit);

    int pid_ = -1;
    std::atomic<int> in_ = -1;  // written to and closed from another thread too
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;
    std::size_t line_start_ = 0;
    std::string err_;
};

// The lines of a text, each without its "\n".
std::vector<std::string> lines_of(const std::string& text);

}  // namespace brevora::test
