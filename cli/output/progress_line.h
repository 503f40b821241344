#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace brevora::cli {

// The one-line progress display: inputs done, out of how many when that is known, and the
// rate. Shown only when enabled (standard error a terminal, not quiet) and once more than
// one input has come in; redrawn at most ten times a second; cleared by finish. When
// standard output is a terminal too, records would land on the status line: the line is
// taken away before records are written (before_output) and drawn again below them
// (after_output).
class ProgressLine {
public:
    ProgressLine(bool enabled, std::optional<std::size_t> total, bool output_on_terminal = false);
    ~ProgressLine() { finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void advance();  // one more input done
    void before_output();
    void after_output();
    void finish();

    // The text shown for `done` inputs after `elapsed`, e.g. "12/40 links, 6.0/s".
    static std::string text(std::size_t done, std::optional<std::size_t> total,
                            std::chrono::duration<double> elapsed);

private:
    using Clock = std::chrono::steady_clock;

    bool enabled_;
    std::optional<std::size_t> total_;
    std::size_t done_ = 0;
    bool output_on_terminal_;
    bool shown_ = false;
    bool hidden_ = false;  // taken away for output, to be drawn again
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_draw_{};
};

// Whether standard error, standard output is a terminal.
bool stderr_is_terminal();
bool stdout_is_terminal();

}  // namespace brevora::cli
