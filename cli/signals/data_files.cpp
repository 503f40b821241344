/*
 * Locates the program's data folder and reads whole files. The folder is found by resolving the
 * Linux /proc/self/exe link to the running program and applying a relative path from its folder.
 * Reads report failures as kUnreadableFile.
 */
#include "cli/signals/data_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#ifndef BREVORA_DATA_FROM_PROGRAM
#define BREVORA_DATA_FROM_PROGRAM "../share/brevora"
#endif

namespace brevora::cli {

std::filesystem::path data_folder_of(const std::filesystem::path& program) {
    // lexically_normal folds the "..": a program at /opt/x/bin/brevora-cli gives
    // /opt/x/share/brevora, without touching the filesystem.
    return (program.parent_path() / BREVORA_DATA_FROM_PROGRAM).lexically_normal();
}

std::filesystem::path data_folder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : data_folder_of(program);
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Failure{std::string(kUnreadableFile), path.string() + ": " + std::strerror(errno)};
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return Failure{std::string(kUnreadableFile), path.string() + ": read error"};
    }
    return std::move(text).str();
}

}  // namespace brevora::cli
