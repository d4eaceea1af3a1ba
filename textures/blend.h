// The per-byte mix of two images: (f * wFirst + s * wSecond) >> 8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/simd.h"

namespace tp {

// Plain reference, built without auto-vectorisation.
void BlendBytesScalar(const uint8_t* first, const uint8_t* second, uint8_t* out, size_t count,
                      int32_t wFirst, int32_t wSecond);

// The SSE2 form, in builds that have the path; the same bytes as the reference.
void BlendBytesSse2(const uint8_t* first, const uint8_t* second, uint8_t* out, size_t count,
                    int32_t wFirst, int32_t wSecond);

// The NEON form, likewise.
void BlendBytesNeon(const uint8_t* first, const uint8_t* second, uint8_t* out, size_t count,
                    int32_t wFirst, int32_t wSecond);

using BlendKernel = void (*)(const uint8_t* first, const uint8_t* second, uint8_t* out,
                             size_t count, int32_t wFirst, int32_t wSecond);
// The mix of a path: its own or the widest narrower one (in the end the reference).
BlendKernel BlendKernelFor(SimdPath path);

}  // namespace tp
