#include "cli/messages.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace brevora::cli {
namespace {

std::mutex stderr_mutex;
bool status_shown = false;  // guarded by stderr_mutex

void write_stderr(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

// Carriage return, then erase to the end of the line.
void erase_status_locked() {
    if (status_shown) {
        write_stderr("\r\033[K");
        status_shown = false;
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
    const std::lock_guard lock(stderr_mutex);
    std::string text = "\r\033[K";
    text.append(line);
    write_stderr(text);
    status_shown = true;
}

void clear_status() {
    const std::lock_guard lock(stderr_mutex);
    erase_status_locked();
}

}  // namespace brevora::cli
