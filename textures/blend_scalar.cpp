// Compiled with auto-vectorisation off (see CMakeLists.txt): the reference
// the SIMD path is checked and measured against.
#include "textures/blend.h"

namespace tp {

void BlendBytesScalar(const uint8_t* first, const uint8_t* second, uint8_t* out, size_t count,
                      int32_t wFirst, int32_t wSecond) {
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>((first[i] * wFirst + second[i] * wSecond) >> 8);
    }
}

}  // namespace tp
