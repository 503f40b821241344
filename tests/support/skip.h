#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace brevora::test {

// Whether a test may skip itself for a reason of the machine (no root, a missing program).
// CI sets BREVORA_NO_SKIPS so that a whole layer of tests cannot vanish there unnoticed; a
// developer's machine may still skip, saying why.
inline bool skips_allowed() {
    const char* forbidden = std::getenv("BREVORA_NO_SKIPS");
    return forbidden == nullptr || *forbidden == '\0' || *forbidden == '0';
}

}  // namespace brevora::test

// Skips the current test, or fails it where skips are not allowed; stream the reason into
// it as into GTEST_SKIP(). The switch keeps a caller's if/else from binding to ours.
#define BREVORA_SKIP()                        \
    switch (0)                                \
    case 0:                                   \
    default:                                  \
        if (::brevora::test::skips_allowed()) \
            GTEST_SKIP();                     \
        else                                  \
            FAIL() << "BREVORA_NO_SKIPS is set, yet this test would skip: "
