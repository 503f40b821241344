#pragma once

#include <string>

namespace brevora::cli {

// The text of `brevora-cli services`: each service's name, a tab and its endpoint.
std::string services_listing();

// `brevora-cli services`. Returns the exit status.
int run_services();

}  // namespace brevora::cli
