#include <cstddef>
#include <cstdint>

#include "platform/classes/builtin_classes.h"

// Linked into every fuzz target: the code under test creates the built-in automation
// classes, which a program registers before its first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    brevora::register_builtin_classes();
    return 0;
}
