#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

#include "cli/chain/record.h"
#include "text/link_cleaner.h"

namespace brevora::cli {

// The failure of a list --clean needs that cannot be read, or of a rules file that is none.
inline constexpr std::string_view kUnreadableCleaningList = "unreadable_cleaning_list";

// The lists --clean works with: ours from the data folder (data_files.h) and, when named,
// a rules file in the ClearURLs format. Each expression of the rules that does not compile
// is told once on standard error as a warning and skipped.
Result<CleaningLists> load_cleaning_lists(const std::string& rules_file);

// The record's result cleaned, and what was taken out noted with it. A record without a
// result is left as it is.
void clean_result(const CleaningLists& lists, Record& record);

}  // namespace brevora::cli
