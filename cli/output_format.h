#pragma once

#include <string>

#include "cli/record.h"

namespace brevora::cli {

enum class OutputFormat { plain, tsv, json };

// One record as its format writes it, the line break included.
std::string format_record(OutputFormat format, const Record& record);

// Each format on its own.
std::string plain_line(const Record& record);  // the result alone; empty when none
std::string tsv_line(const Record& record);    // input, tab, result
std::string json_line(const Record& record);   // one JSON object (JSON Lines)

}  // namespace brevora::cli
