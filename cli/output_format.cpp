#include "cli/output_format.h"

#include "text/control_escape.h"

namespace brevora::cli {

std::string format_record(OutputFormat format, const Record& record, OutputColumns columns) {
    if (format != OutputFormat::json && columns.chain) {
        return chain_line(record, columns.status);
    }
    switch (format) {
        case OutputFormat::tsv:
            return tsv_line(record, columns.status);
        case OutputFormat::json:
            return json_line(record);
        case OutputFormat::plain:
            break;
    }
    return plain_line(record, columns.status);
}

std::string failure_message(const Record& record) {
    // Reasons are built escaped; escaping again changes nothing in them, and guards any
    // that are not.
    return escape_and_cut(record.input, kReasonTextBytes) + ": " +
           escape_controls(record.error.value_or("no result"));
}

}  // namespace brevora::cli
