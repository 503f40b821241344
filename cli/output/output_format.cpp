#include "cli/output/output_format.h"

#include "text/control_escape.h"

namespace brevora::cli {

namespace {

std::string line_of(OutputFormat format, const Record& record, OutputColumns columns) {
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

}  // namespace

std::string format_record(OutputFormat format, const Record& record, OutputColumns columns) {
    std::string line = line_of(format, record, columns);
    if (format == OutputFormat::json || !columns.flags) {
        return line;
    }
    const std::string flags = record.signals ? record.signals->all.joined() : std::string();
    line.pop_back();  // the line break, put back after the flags
    if (format == OutputFormat::plain && !columns.chain) {
        // A failed input's plain line is empty (its status field aside): flags there would
        // read as a result. Standard error says why it failed.
        if (!flags.empty() && !record.result.empty()) {
            line.append(line.empty() ? "[" : " [").append(flags).append("]");
        }
    } else {
        line.append("\t").append(flags);
    }
    line.push_back('\n');
    return line;
}

std::string failure_message(const Record& record) {
    if (!record.result.empty() && !record.flagged.empty()) {
        return escape_and_cut(record.input, kReasonTextBytes) + ": flagged " +
               record.flagged.joined();
    }
    // Reasons are built escaped; escaping again changes nothing in them, and guards any
    // that are not.
    return escape_and_cut(record.input, kReasonTextBytes) + ": " +
           escape_controls(record.error.value_or("no result"));
}

}  // namespace brevora::cli
