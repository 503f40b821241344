#pragma once

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace brevora::test {

// Runs `action` while the process may open no new file descriptor, so that no timer (nor
// anything else needing one) can be made; the limit is restored afterwards.
template <typename Action>
void without_new_descriptors(Action action) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    action();
    setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace brevora::test
