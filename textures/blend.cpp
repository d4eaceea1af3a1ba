/*
 * Maps a SIMD path to its byte-mixing kernel; AVX2 has none of its own, so it gets a narrower one.
 */
#include "textures/blend.h"

namespace tp {

BlendKernel BlendKernelFor(SimdPath path) {
    return PickKernel<BlendKernel>(path, {.scalar = BlendBytesScalar,
                                          .sse2 = TP_SSE2_KERNEL(BlendBytesSse2),
                                          .avx2 = nullptr,
                                          .neon = TP_NEON_KERNEL(BlendBytesNeon)});
}

}  // namespace tp
