/*
 * Checks sha256_hex against known lowercase hex digests for the empty input, a short ASCII string
 * and a two-byte input with a zero byte. That last input is built with an explicit length so the
 * std::string keeps the zero.
 */
#include "platform/http/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace brevora {
namespace {

TEST(Sha256Test, KnownDigests) {
    struct Row {
        std::string bytes;
        std::string digest;
    };
    const Row rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string("\0\xff", 2),
         "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.digest);
        EXPECT_EQ(sha256_hex(row.bytes), row.digest);
    }
}

}  // namespace
}  // namespace brevora
