#include "textures/blend.h"

namespace tp {

BlendKernel BlendKernelFor([[maybe_unused]] SimdPath path) {
#if defined(TIDEPOOL_HAVE_SSE2)
    if (SimdKernelFits(path, SimdPath::Sse2)) return BlendBytesSse2;
#endif
#if defined(TIDEPOOL_HAVE_NEON)
    if (SimdKernelFits(path, SimdPath::Neon)) return BlendBytesNeon;
#endif
    return BlendBytesScalar;
}

}  // namespace tp
