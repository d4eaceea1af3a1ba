// The padded copy of the image with SSE2: a row and the one below it
// interleaved four texels at a time.
#include <emmintrin.h>

#include "warper/block_warper.h"

namespace tp {

void PadImageSse2(const uint32_t* image, PaddedImage* padded) {
    const ptrdiff_t n = padded->size();
    for (ptrdiff_t row = 0; row < n; ++row) {
        const uint32_t* top = image + row * n;
        const uint32_t* below = image + ((row + 1) & (n - 1)) * n;
        uint32_t* out = padded->texel() + 2 * row * padded->pitch();
        for (ptrdiff_t col = 0; col < n; col += 4) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + col));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + col));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * col), _mm_unpacklo_epi32(t, b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * col + 4),
                             _mm_unpackhi_epi32(t, b));
        }
        out[2 * n] = top[0];
        out[2 * n + 1] = below[0];
    }
}

}  // namespace tp
