#include "cli/output_format.h"

namespace brevora::cli {

std::string plain_line(const Record& record) {
    return record.result + "\n";
}

}  // namespace brevora::cli
