/*
 * Gathers a run's kernels by giving three choosers one path.
 */
#include "shell/kernels.h"

namespace tp {

Kernels KernelsFor(SimdPath path) {
    return {NodeLoopFor(path), WarpKernelsFor(path), BlendKernelFor(path)};
}

}  // namespace tp
