#include "cli/output_format.h"

#include "text/control_escape.h"

namespace brevora::cli {

// A tab or line break inside a field would shift the columns or split the record: they are
// escaped with every other control character (the input column echoes untrusted input).
std::string tsv_line(const Record& record) {
    std::string line = escape_controls(record.input);
    line.push_back('\t');
    line.append(escape_controls(record.result));
    line.push_back('\n');
    return line;
}

}  // namespace brevora::cli
