// The values --max-age and --store-bodies take.

#include "cli/store_options.h"

#include <gtest/gtest.h>

namespace brevora::cli {
namespace {

// Each row pairs an input with the seconds duration_seconds must return, or nullopt for a refusal.
// The ceiling is 36600 days, which is 3162240000 s, so 5228w (3161894400 s) passes and 5229w
// (3162499200 s) fails.
TEST(StoreOptionsTest, DurationsTakeAUnitOrSeconds) {
    struct Row {
        std::string text;
        std::optional<std::int64_t> seconds;
    };
    // Zero in any unit, signs, fractions, spaces, upper-case or unknown units and trailing junk
    // are refused, while leading zeros such as "007d" still parse.
    const std::vector<Row> rows{
        {"1", 1},
        {"90", 90},
        {"30s", 30},
        {"90m", 5400},
        {"12h", 43200},
        {"7d", 604800},
        {"2w", 1209600},
        {"007d", 604800},
        {"36600d", 36600LL * 86400},  // the longest: 100 years
        {"36601d", std::nullopt},
        {"5229w", std::nullopt},
        {"5228w", 5228LL * 604800},
        {"3162240000", 3162240000},
        {"3162240001", std::nullopt},
        {"0", std::nullopt},
        {"0h", std::nullopt},
        {"", std::nullopt},
        {"h", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1.5h", std::nullopt},
        {"5y", std::nullopt},
        {"5H", std::nullopt},
        {" 5", std::nullopt},
        {"5 h", std::nullopt},
        {"1hh", std::nullopt},
        {"9999999999999", std::nullopt},
        {"99999999999999999999s", std::nullopt},
    };
    for (const Row& row : rows) {
        // Tags any failed expectation with the row's input, so a failure names the text that
        // caused it.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(duration_seconds(row.text), row.seconds);
    }
}

TEST(StoreOptionsTest, SizesTakeKMOrG) {
    struct Row {
        std::string text;
        std::optional<std::int64_t> bytes;
    };
    // K, M and G, in either case, are powers of 1024, and the ceiling is 1 TiB: 1024G is 2^40
    // bytes and passes, while 1025G or 2^40+1 fails. Unlike durations, "0" is accepted.
    const std::vector<Row> rows{
        {"0", 0},
        {"100", 100},
        {"64K", 65536},
        {"64k", 65536},
        {"1M", 1048576},
        {"2g", 2147483648},
        {"1024G", 1LL << 40},  // the largest: 1 TiB
        {"1025G", std::nullopt},
        {"1099511627776", 1LL << 40},
        {"1099511627777", std::nullopt},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"64KiB", std::nullopt},
        {"64 K", std::nullopt},
        {"-1", std::nullopt},
        {"1.5K", std::nullopt},
        {"1T", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(byte_size(row.text), row.bytes);
    }
}

}  // namespace
}  // namespace brevora::cli
