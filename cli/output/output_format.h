#pragma once

#include <string>

#include "cli/chain/record.h"

namespace brevora::cli {

enum class OutputFormat { plain, tsv, json };

// What a plain or TSV line shows besides its usual fields (JSON always holds them all).
struct OutputColumns {
    // Every address of the chain, tab separated: the input first, each address requested
    // after it, the result last (an empty last field when there is none).
    bool chain = false;
    // The final HTTP status as one more field after the result; empty when no response
    // came.
    bool status = false;
    // The record's flags (--flags): " [idn,port]" after a plain result, one more TSV field
    // (comma separated, empty when none) at the end of the line.
    bool flags = false;
};

// One record as its format writes it, the line break included. Plain and TSV records show
// the control characters of every field escaped (text/control_escape.h), tabs and line
// breaks included; JSON escapes them as JSON does, and shows DEL, C1 and bidirectional
// controls as \u escapes too. With columns.chain, plain and TSV both write the chain line.
std::string format_record(OutputFormat format, const Record& record, OutputColumns columns = {});

// What standard error says of a failed record: "<input>: <reason>", escaped, the input cut
// at a reasonable length.
std::string failure_message(const Record& record);

// Each format on its own.
std::string plain_line(const Record& record, bool status = false);  // the result; empty if none
std::string tsv_line(const Record& record, bool status = false);    // input, tab, result
std::string chain_line(const Record& record, bool status = false);  // input, ..., result
std::string json_line(const Record& record);                        // one JSON object (JSON Lines)

// A JSON text as the output writes it: DEL, C1 and bidirectional controls, which JSON
// leaves as they are, written as \u escapes (inside strings, where they mean the same).
std::string without_terminal_controls(std::string json_text);

}  // namespace brevora::cli
