#include "cli/output_format.h"

namespace brevora::cli {

std::string format_record(OutputFormat format, const Record& record) {
    switch (format) {
        case OutputFormat::tsv:
            return tsv_line(record);
        case OutputFormat::json:
            return json_line(record);
        case OutputFormat::plain:
            break;
    }
    return plain_line(record);
}

}  // namespace brevora::cli
