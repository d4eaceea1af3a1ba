// Counts heap allocations made by the arming thread while armed. The test binary that links
// alloc_counter.cpp replaces malloc and friends and every operator new, so
// allocations made by libraries (GLib, the C++ runtime) count as well.
#pragma once

#include <cstddef>

// A sanitizer's runtime replaces the allocator itself; under one the counter
// replaces nothing and counts nothing, and the soak skips. GCC names no
// macro for UndefinedBehaviorSanitizer, so the build passes
// TIDEPOOL_SANITIZED when its flags ask for any sanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(TIDEPOOL_SANITIZED)
#define TIDEPOOL_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define TIDEPOOL_UNDER_SANITIZER 1
#endif
#endif
#ifndef TIDEPOOL_UNDER_SANITIZER
#define TIDEPOOL_UNDER_SANITIZER 0
#endif

namespace tp::test {

inline constexpr bool kAllocationCounting = !TIDEPOOL_UNDER_SANITIZER;

void ArmAllocationCounter();
// Stops counting and returns the allocations made since arming.
size_t DisarmAllocationCounter();

}  // namespace tp::test
