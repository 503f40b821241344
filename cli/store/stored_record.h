#pragma once

#include <optional>
#include <string>

#include "cli/chain/record.h"

namespace brevora::cli {

// A record as a store keeps it: the line --json prints for it, byte for byte, without its
// line end (every field, so that any format can be written from it again); and back,
// nothing when the text is no such record. A record of schema 1 reads too.
std::string stored_record_text(const Record& record);
std::optional<Record> record_from_text(const std::string& text);

}  // namespace brevora::cli
