#include <gtest/gtest.h>

#include "platform/classes/builtin_classes.h"

// The main of test programs whose code creates automation objects by name: the built-in
// classes are registered, as each program registers them at its start.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    brevora::register_builtin_classes();
    return RUN_ALL_TESTS();
}
