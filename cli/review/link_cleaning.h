#pragma once

#include <optional>
#include <string>

#include "cli/chain/record.h"
#include "text/link_cleaner.h"

namespace brevora::cli {

// The lists --clean works with: ours from the data folder (data_files.h) and, when named,
// a rules file in the ClearURLs format. Each expression of the rules that does not compile
// is told once on standard error and skipped. Nothing (after telling why) when a list
// cannot be read or the rules file is no rules file, a usage error.
std::optional<CleaningLists> load_cleaning_lists(const std::string& rules_file);

// The record's result cleaned, and what was taken out noted with it. A record without a
// result is left as it is.
void clean_result(const CleaningLists& lists, Record& record);

}  // namespace brevora::cli
