// The padded copy of the image with AVX2: eight texels of a row and of the
// one below at a time; the in-lane interleave is put back in order across
// the two halves.
#include <immintrin.h>

#include "warper/block_warper.h"

namespace tp {

void PadImageAvx2(const uint32_t* image, PaddedImage* padded) {
    const ptrdiff_t n = padded->size();
    for (ptrdiff_t row = 0; row < n; ++row) {
        const uint32_t* top = image + row * n;
        const uint32_t* below = image + ((row + 1) & (n - 1)) * n;
        uint32_t* out = padded->texel() + 2 * row * padded->pitch();
        for (ptrdiff_t col = 0; col < n; col += 8) {
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + col));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + col));
            const __m256i lo = _mm256_unpacklo_epi32(t, b);  // pairs 0, 1 | 4, 5
            const __m256i hi = _mm256_unpackhi_epi32(t, b);  // pairs 2, 3 | 6, 7
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * col),
                                _mm256_permute2x128_si256(lo, hi, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * col + 8),
                                _mm256_permute2x128_si256(lo, hi, 0x31));
        }
        out[2 * n] = top[0];
        out[2 * n + 1] = below[0];
    }
}

}  // namespace tp
