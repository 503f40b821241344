/*
 * Writes the escaped result, then optionally a tab and the HTTP status, and ends with a line
 * break.
 */
#include "cli/output/output_format.h"

#include "text/control_escape.h"

namespace brevora::cli {

std::string plain_line(const Record& record, bool status) {
    std::string line = escape_controls(record.result);
    if (status) {
        line.push_back('\t');
        // A status of 0 (no response came) leaves the field after the tab empty.
        if (record.status > 0) {
            line.append(std::to_string(record.status));
        }
    }
    line.push_back('\n');
    return line;
}

}  // namespace brevora::cli
