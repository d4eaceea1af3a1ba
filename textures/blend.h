// The per-byte mix of two images: (f * wFirst + s * wSecond) >> 8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tp {

// Plain reference, built without auto-vectorisation.
void BlendBytesScalar(const uint8_t* first, const uint8_t* second, uint8_t* out, size_t count,
                      int32_t wFirst, int32_t wSecond);

// The fast form where the machine has one; gives the same bytes as the reference.
void BlendBytes(const uint8_t* first, const uint8_t* second, uint8_t* out, size_t count,
                int32_t wFirst, int32_t wSecond);

}  // namespace tp
