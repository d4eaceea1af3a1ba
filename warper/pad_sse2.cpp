// The padded copy of the image with SSE2: a row and the one below it
// interleaved four texels at a time.
#include <emmintrin.h>

#include "warper/block_warper.h"

namespace tp {

void PadImageSse2(const uint32_t* image, PaddedImage* padded) {
    for (int row = 0; row < kPaddedRows; ++row) {
        const uint32_t* top = image + row * 256;
        const uint32_t* below = image + ((row + 1) & 255) * 256;
        uint32_t* out = padded->texel + 2 * row * kPaddedPitch;
        for (int col = 0; col < 256; col += 4) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + col));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + col));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * col), _mm_unpacklo_epi32(t, b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * col + 4),
                             _mm_unpackhi_epi32(t, b));
        }
        out[2 * 256] = top[0];
        out[2 * 256 + 1] = below[0];
    }
}

}  // namespace tp
