#include <gtest/gtest.h>

// The main of test programs that need nothing set up: no window system, no classes.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
