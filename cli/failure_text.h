#pragma once

#include <string_view>

#include "platform/http/transfer_failure.h"

namespace brevora::cli {

// Why an exchange failed, in the words the program's messages use ("could not connect").
std::string_view failure_text(TransferFailure failure);

}  // namespace brevora::cli
