#include "cli/output_format.h"

#include <algorithm>

namespace brevora::cli {
namespace {

// A tab or line break inside a field would shift the columns or split the record.
std::string field(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

}  // namespace

std::string tsv_line(const Record& record) {
    return field(record.input) + "\t" + field(record.result) + "\n";
}

}  // namespace brevora::cli
