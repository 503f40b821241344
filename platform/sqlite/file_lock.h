#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace brevora::sqlite {

// A lock on a whole file for one process's run, beside SQLite's own locks (flock(2), which
// on Linux does not meet SQLite's fcntl locks): a run that writes a store holds it
// exclusively, one that only reads holds it shared. Released when destroyed. The file is
// opened, never written.
class FileLock {
public:
    enum class Kind { shared, exclusive };
    // Tries for up to `patience`; nothing when another holder kept the lock that long (or
    // the file cannot be opened: then SQLite tells why).
    static std::optional<FileLock> take(const std::string& path, Kind kind,
                                        std::chrono::milliseconds patience);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

}  // namespace brevora::sqlite
