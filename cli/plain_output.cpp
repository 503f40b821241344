/*
 * Writes the escaped result and a line break; a record with no result gives an empty line.
 */
#include "cli/output_format.h"

#include "text/control_escape.h"

namespace brevora::cli {

std::string plain_line(const Record& record) {
    std::string line = escape_controls(record.result);
    line.push_back('\n');
    return line;
}

}  // namespace brevora::cli
