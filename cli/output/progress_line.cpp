/*
 * Counts finished inputs and draws the status line through show_status from the second input on,
 * at most once every 100 ms. before_output and after_output take the line away and draw it again
 * around records written to a terminal. finish clears the line and stops all further drawing, and
 * the destructor calls it.
 */
#include "cli/output/progress_line.h"

#include <unistd.h>

#include <cstdio>

#include "cli/output/messages.h"

namespace brevora::cli {
namespace {

constexpr std::chrono::milliseconds kRedrawEvery{100};

}  // namespace

ProgressLine::ProgressLine(bool enabled, std::optional<std::size_t> total, bool output_on_terminal)
    : enabled_(enabled && total.value_or(2) > 1),
      total_(total),
      output_on_terminal_(output_on_terminal) {}

void ProgressLine::advance() {
    ++done_;
    if (!enabled_ || done_ < 2 || hidden_) {
        return;
    }
    const auto now = Clock::now();
    // Until the line has shown once, there is no throttle.
    if (shown_ && now - last_draw_ < kRedrawEvery) {
        return;
    }
    last_draw_ = now;
    shown_ = true;
    show_status(text(done_, total_, now - start_));
}

void ProgressLine::before_output() {
    if (shown_ && output_on_terminal_) {
        clear_status();
        shown_ = false;
        hidden_ = true;
    }
}

void ProgressLine::after_output() {
    if (!hidden_) {
        return;
    }
    hidden_ = false;
    if (enabled_) {
        const auto now = Clock::now();
        last_draw_ = now;
        shown_ = true;
        show_status(text(done_, total_, now - start_));
    }
}

void ProgressLine::finish() {
    if (shown_) {
        clear_status();
        shown_ = false;
    }
    hidden_ = false;
    enabled_ = false;
}

std::string ProgressLine::text(std::size_t done, std::optional<std::size_t> total,
                               std::chrono::duration<double> elapsed) {
    std::string line = std::to_string(done);
    if (total) {
        line += "/" + std::to_string(*total);
    }
    line += " done";
    // With zero elapsed time the rate would divide by zero, so it is left out; 12 of 40 done after
    // 2 s gives "12/40 done, 6.0/s".
    if (elapsed.count() > 0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, ", %.1f/s", static_cast<double>(done) / elapsed.count());
        line += rate;
    }
    return line;
}

bool stderr_is_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool stdout_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

}  // namespace brevora::cli
