/*
 * Holds one row of a clean_address table, giving the address, the result expected and the removed,
 * unwrapped and tracker reports. check_cleaning_rows compares all four results of every row
 * against one CleaningLists.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/link_cleaner.h"

namespace brevora::test {

// One address cleaned, and everything the cleaner says of it.
struct CleaningRow {
    const char* name;
    std::string address;
    std::string expected;
    std::vector<std::string> removed;
    // The last two fields default to empty, so rows with nothing unwrapped and no tracker can
    // leave them out.
    std::vector<std::string> unwrapped = {};
    std::string tracker = {};
};

inline void check_cleaning_rows(const CleaningLists& lists, const std::vector<CleaningRow>& rows) {
    for (const CleaningRow& row : rows) {
        SCOPED_TRACE(row.name);
        const CleanedAddress cleaned = clean_address(lists, row.address);
        EXPECT_EQ(cleaned.address, row.expected);
        EXPECT_EQ(cleaned.removed, row.removed);
        EXPECT_EQ(cleaned.unwrapped, row.unwrapped);
        EXPECT_EQ(cleaned.tracker, row.tracker);
    }
}

}  // namespace brevora::test
