/*
 * Counts nested initialisations per thread. An unbalanced co_uninitialize trips the assert in
 * debug builds.
 */
#include "platform/automation/com_apartment.h"

#include <cassert>

namespace brevora {
namespace {

thread_local int depth = 0;

}  // namespace

void co_initialize() {
    ++depth;
}

void co_uninitialize() {
    assert(depth > 0 && "co_uninitialize without a matching co_initialize");
    --depth;
}

int co_initialize_depth() {
    return depth;
}

}  // namespace brevora
