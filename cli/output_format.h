#pragma once

#include <string>

#include "cli/record.h"

namespace brevora::cli {

enum class OutputFormat { plain, tsv, json };

// One record as its format writes it, the line break included. Plain and TSV records show
// the control characters of the input and the result escaped (text/control_escape.h);
// JSON escapes them as JSON does, and shows DEL, C1 and bidirectional controls as \u
// escapes too.
std::string format_record(OutputFormat format, const Record& record);

// What standard error says of a failed record: "<input>: <reason>", escaped, the input cut
// at a reasonable length.
std::string failure_message(const Record& record);

// Each format on its own.
std::string plain_line(const Record& record);  // the result alone; empty when none
std::string tsv_line(const Record& record);    // input, tab, result
std::string json_line(const Record& record);   // one JSON object (JSON Lines)

}  // namespace brevora::cli
