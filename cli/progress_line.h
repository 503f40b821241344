#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace brevora::cli {

// The one-line progress display: inputs done, out of how many when that is known, and the
// rate. Shown only when enabled (standard error a terminal, not quiet) and once more than
// one input has come in; redrawn at most ten times a second; cleared by finish.
class ProgressLine {
public:
    ProgressLine(bool enabled, std::optional<std::size_t> total);
    ~ProgressLine() { finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void advance();  // one more input done
    void finish();

    // The text shown for `done` inputs after `elapsed`, e.g. "12/40 links, 6.0/s".
    static std::string text(std::size_t done, std::optional<std::size_t> total,
                            std::chrono::duration<double> elapsed);

private:
    using Clock = std::chrono::steady_clock;

    bool enabled_;
    std::optional<std::size_t> total_;
    std::size_t done_ = 0;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_draw_{};
};

// Whether standard error is a terminal.
bool stderr_is_terminal();

}  // namespace brevora::cli
