#include "cli/output/output_format.h"

#include "text/control_escape.h"

namespace brevora::cli {
namespace {

// A tab or line break inside a field would shift the columns or split the record: they are
// escaped with every other control character (the input column echoes untrusted input, the
// addresses come from servers).
void append_field(std::string& line, std::string_view field) {
    line.push_back('\t');
    line.append(escape_controls(field));
}

void end_line(std::string& line, const Record& record, bool status) {
    if (status) {
        append_field(line, record.status > 0 ? std::to_string(record.status) : std::string());
    }
    line.push_back('\n');
}

}  // namespace

std::string tsv_line(const Record& record, bool status) {
    std::string line = escape_controls(record.input);
    append_field(line, record.result);
    end_line(line, record, status);
    return line;
}

// The first hop asks the input itself (made absolute), so the input stands for it. A chain
// that ended with a result ends on its last hop's address, or on an address no request was
// made for (a Location without -L, a canonical link); either way the result is the last
// field and is written once.
std::string chain_line(const Record& record, bool status) {
    std::string line = escape_controls(record.input);
    std::size_t end = record.hops.size();
    if (!record.result.empty() && end > 1 && record.hops[end - 1].url == record.result) {
        --end;
    }
    for (std::size_t i = 1; i < end; ++i) {
        append_field(line, record.hops[i].url);
    }
    append_field(line, record.result);
    end_line(line, record, status);
    return line;
}

}  // namespace brevora::cli
