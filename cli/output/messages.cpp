#include "cli/output/messages.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace brevora::cli {
namespace {

std::mutex stderr_mutex;
std::string shown_status;  // what the status line shows now; guarded by stderr_mutex

// What erases the status line, kept where a signal handler can write it: the handler may
// neither lock nor allocate.
constexpr std::size_t kEraseRoom = 512;
char erase_bytes[kEraseRoom];
std::atomic<std::size_t> erase_size{0};  // 0 while no status shows
static_assert(std::atomic<std::size_t>::is_always_lock_free);

bool terminal_is_dumb() {
    const char* term = std::getenv("TERM");
    return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

// Carriage return, then erase to the end of the line; on a dumb terminal, spaces over it.
std::string erase_sequence(std::size_t shown) {
    static const bool dumb = terminal_is_dumb();
    if (!dumb) {
        return "\r\033[K";
    }
    return "\r" + std::string(shown, ' ') + "\r";
}

extern "C" void erase_and_end(int signal_number) {
    const std::size_t size = erase_size.load();
    if (size > 0) {
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, erase_bytes, size);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void catch_ending_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction action {};
            action.sa_handler = erase_and_end;
            sigemptyset(&action.sa_mask);
            struct sigaction previous {};
            // A signal ignored by whoever started the program stays ignored.
            if (sigaction(signal_number, nullptr, &previous) == 0 &&
                previous.sa_handler != SIG_IGN) {
                sigaction(signal_number, &action, nullptr);
            }
        }
    });
}

void write_stderr(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

void set_shown_locked(std::string_view line) {
    erase_size.store(0);
    shown_status.assign(line);
    if (line.empty()) {
        return;
    }
    const std::string erase = erase_sequence(line.size());
    if (erase.size() <= kEraseRoom) {
        std::memcpy(erase_bytes, erase.data(), erase.size());
        erase_size.store(erase.size());
    }
}

void erase_status_locked() {
    if (!shown_status.empty()) {
        write_stderr(erase_sequence(shown_status.size()));
        set_shown_locked({});
    }
}

}  // namespace

void tell(std::string_view message) {
    const std::lock_guard lock(stderr_mutex);
    erase_status_locked();
    std::string line;
    line.reserve(kProgramName.size() + 2 + message.size() + 1);
    line.append(kProgramName).append(": ").append(message).append("\n");
    write_stderr(line);
}

void show_status(std::string_view line) {
    catch_ending_signals();
    const std::lock_guard lock(stderr_mutex);
    std::string text = erase_sequence(shown_status.size());
    text.append(line);
    write_stderr(text);
    set_shown_locked(line);
}

void clear_status() {
    const std::lock_guard lock(stderr_mutex);
    erase_status_locked();
}

}  // namespace brevora::cli
