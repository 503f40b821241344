// A transfer's failures: each with a name a store keeps and words a person reads, in one
// table; a Result carries the name as its code.

#include "platform/http/transfer_failure.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace brevora {
namespace {

TEST(FailureNameTest, EveryFailureHasItsOwnNameAndWords) {
    std::set<std::string_view> names;
    std::set<std::string_view> words;
    for (int value = 0; value <= static_cast<int>(TransferFailure::too_many_files); ++value) {
        const auto failure = static_cast<TransferFailure>(value);
        SCOPED_TRACE(transfer_failure_words(failure));
        const std::string_view name = transfer_failure_name(failure);
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos);
        EXPECT_EQ(transfer_failure_named(name), failure);
        EXPECT_TRUE(words.insert(transfer_failure_words(failure)).second);
    }
    EXPECT_EQ(transfer_failure_name(TransferFailure::timeout), "timed_out");
    EXPECT_FALSE(transfer_failure_named("timed out"));
    EXPECT_FALSE(transfer_failure_named(""));
}

// The code is the name a store keeps, and gives the failure back; a value outside the
// enum (an automation error of another kind) still reads as a failure.
TEST(FailureNameTest, AFailureCarriesTheNameAndTheWords) {
    struct Row {
        TransferFailure failure;
        std::string code;
        std::string words;
    };
    const Row rows[] = {
        {TransferFailure::connect, "connect_failed", "could not connect"},
        {TransferFailure::silence, "no_data", "timed out (no data)"},
        {TransferFailure::too_many_files, "too_many_open_files", "too many open files"},
        {static_cast<TransferFailure>(-2147024809), "failed", "failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const Failure failure = as_failure(row.failure);
        EXPECT_EQ(failure.code, row.code);
        EXPECT_EQ(failure.words, row.words);
    }
    EXPECT_EQ(transfer_failure_named(as_failure(TransferFailure::reset).code),
              TransferFailure::reset);
    EXPECT_FALSE(transfer_failure_named("failed"));
}

}  // namespace
}  // namespace brevora
