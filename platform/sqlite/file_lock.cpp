/*
 * Takes a flock(2) lock on a file by polling without blocking until it is granted or the patience
 * runs out, and keeps it through the descriptor a FileLock owns. Moving hands the descriptor over,
 * and destroying or overwriting a lock closes it, which releases the lock.
 */
#include "platform/sqlite/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>
#include <utility>

namespace brevora::sqlite {

std::optional<FileLock> FileLock::take(const std::string& path, Kind kind,
                                       std::chrono::milliseconds patience) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    // Wrapped at once, so that every nullopt return below closes the descriptor.
    FileLock lock(descriptor);
    const int operation = (kind == Kind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto end = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(descriptor, operation) == 0) {
            return lock;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        // Polls every 50 ms; a patience of zero tries once.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

FileLock::FileLock(FileLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);  // releases the lock
    }
}

}  // namespace brevora::sqlite
