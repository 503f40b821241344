// A file of the program's own read whole, or the failure that names it.

#include "cli/signals/data_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace brevora::cli {
namespace {

TEST(ReadWholeFile, TheTextOrWhyNot) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("brevora-whole-file-" + std::to_string(::getpid()));
    const std::string bytes("a\r\n\0b", 5);
    std::ofstream(path, std::ios::binary) << bytes;
    const Result<std::string> text = read_whole_file(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(text) << text.failure().words;
    EXPECT_EQ(*text, bytes);

    const Result<std::string> missing = read_whole_file(path);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.failure().code, kUnreadableFile);
    EXPECT_EQ(missing.failure().words, path.string() + ": No such file or directory");
}

}  // namespace
}  // namespace brevora::cli
