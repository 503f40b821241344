#pragma once

namespace brevora {

// Per-thread initialisation count of the automation runtime. Calls nest; each
// co_initialize is balanced by one co_uninitialize on the same thread.
void co_initialize();
void co_uninitialize();
int co_initialize_depth();

// Brackets a scope with one co_initialize and one co_uninitialize.
class ComScope {
public:
    ComScope() { co_initialize(); }
    ~ComScope() { co_uninitialize(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

}  // namespace brevora
