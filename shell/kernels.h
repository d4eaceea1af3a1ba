// Every vector and pixel kernel of a run, from one instruction-set path.
#pragma once

#include "motion/warp_grid.h"
#include "simd/simd.h"
#include "textures/blend.h"
#include "warper/block_warper.h"

namespace tp {

// One field per kernel; each subsystem's own chooser fills its part.
struct Kernels {
    NodeLoop nodeLoop;  // motion: the warp field's node loop
    WarpKernels warp;   // warper: the row loops and the padded copy they read
    BlendKernel blend;  // textures: the cross-fade's mix
};

// The kernels of `path` (each its own, or the widest narrower one there is).
Kernels KernelsFor(SimdPath path);

}  // namespace tp
