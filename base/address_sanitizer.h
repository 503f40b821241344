#pragma once

// BREVORA_ADDRESS_SANITIZER is 1 where AddressSanitizer instruments the build: GCC says so
// with __SANITIZE_ADDRESS__, Clang only through __has_feature. What it changes (memory
// counted, descriptors it needs, fibers it must be told of) is judged by this alone.
#if defined(__SANITIZE_ADDRESS__)
#define BREVORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BREVORA_ADDRESS_SANITIZER 1
#endif
#endif
