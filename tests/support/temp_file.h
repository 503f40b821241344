/*
 * Gives one test its own temporary file: the constructor writes the content, path() gives its
 * location, and the destructor deletes it; copying is forbidden, so only one owner removes it.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace brevora::test {

// A file of the test's own, removed when the test ends.
class TempFile {
public:
    // The process id in the name keeps test processes that use the same name apart.
    TempFile(const std::string& name, const std::string& content)
        : path_(std::filesystem::temp_directory_path() /
                ("brevora-" + name + "-" + std::to_string(::getpid()))) {
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace brevora::test
