#pragma once

#include <string>

namespace CLI {
class App;
}

namespace brevora::cli {

// `brevora-cli store info FILE`: what a --store file holds, read without writing.
struct StoreInfoOptions {
    std::string path;
    bool json = false;
};

void add_store_info_options(CLI::App& command, StoreInfoOptions& options);

// Returns the exit status: 2 when the file is no store this program reads.
int run_store_info(const StoreInfoOptions& options);

}  // namespace brevora::cli
