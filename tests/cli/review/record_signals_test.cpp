// The addresses a record's signals are read over.

#include "cli/review/record_signals.h"

#include <gtest/gtest.h>

namespace brevora::cli {
namespace {

TEST(ChainAddresses, TheResultCountsOnceAndOnlyWhenNotAsked) {
    Record record;
    record.hops.resize(2);
    record.hops[0].url = "http://a/";
    record.hops[1].url = "http://b/";
    record.result = "http://b/";
    EXPECT_EQ(chain_addresses(record), (std::vector<std::string>{"http://a/", "http://b/"}));
    record.result = "http://c/";
    EXPECT_EQ(chain_addresses(record),
              (std::vector<std::string>{"http://a/", "http://b/", "http://c/"}));
    record.result.clear();
    EXPECT_EQ(chain_addresses(record), (std::vector<std::string>{"http://a/", "http://b/"}));
}

}  // namespace
}  // namespace brevora::cli
