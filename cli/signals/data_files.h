#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace brevora::cli {

// The folder of the program's own lists (data/*.txt): where they are installed, at the same
// place relative to the program as in the build tree (BREVORA_DATA_FROM_PROGRAM, a path
// relative to the program's folder).
std::filesystem::path data_folder_of(const std::filesystem::path& program);

// That folder for the running program; empty when the program cannot tell where it lies.
std::filesystem::path data_folder();

// The failure of a file that cannot be opened or read.
inline constexpr std::string_view kUnreadableFile = "unreadable_file";

// A file's whole text, or why it cannot be read ("<path>: No such file or directory").
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace brevora::cli
