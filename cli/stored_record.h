#pragma once

#include <optional>
#include <string>

#include "cli/record.h"

namespace brevora::cli {

// A record as a store keeps it (JSON: every field, so that any format can be written from
// it again), and back; nothing when the text is no such record.
std::string stored_record_text(const Record& record);
std::optional<Record> record_from_text(const std::string& text);

}  // namespace brevora::cli
