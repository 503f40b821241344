#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brevora::cli {

// The folder of the program's own lists (data/*.txt): where they are installed, at the same
// place relative to the program as in the build tree (BREVORA_DATA_FROM_PROGRAM, a path
// relative to the program's folder).
std::filesystem::path data_folder_of(const std::filesystem::path& program);

// That folder for the running program; empty when the program cannot tell where it lies.
std::filesystem::path data_folder();

// A file's whole text, or why it cannot be read ("<path>: No such file or directory").
struct FileText {
    std::string text;
    std::optional<std::string> error;
};
FileText read_whole_file(const std::filesystem::path& path);

}  // namespace brevora::cli
