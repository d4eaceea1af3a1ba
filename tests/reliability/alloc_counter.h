// Counts heap allocations made by the arming thread while armed. The test binary that links
// alloc_counter.cpp replaces malloc and friends and every operator new, so
// allocations made by libraries (GLib, the C++ runtime) count as well.
#pragma once

#include <cstddef>

namespace tp::test {

void ArmAllocationCounter();
// Stops counting and returns the allocations made since arming.
size_t DisarmAllocationCounter();

}  // namespace tp::test
