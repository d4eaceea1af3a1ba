// The SSE2 mix, sixteen bytes per step.
#include <emmintrin.h>

#include "textures/blend.h"

namespace tp {

void BlendBytesSse2(const uint8_t* first, const uint8_t* second, uint8_t* out, size_t count,
                    int32_t wFirst, int32_t wSecond) {
    // With both weights in 0..255 summing to at most 255, every sum fits
    // 16 unsigned bits, so eight bytes go per multiply. Other weights (a
    // fraction outside 0..1) take the reference.
    if (wFirst >= 0 && wSecond >= 0 && wFirst + wSecond <= 255) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i wf = _mm_set1_epi16(static_cast<int16_t>(wFirst));
        const __m128i ws = _mm_set1_epi16(static_cast<int16_t>(wSecond));
        size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
            const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(f, zero), wf),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), ws));
            const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(f, zero), wf),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), ws));
            const __m128i packed = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
        }
        BlendBytesScalar(first + i, second + i, out + i, count - i, wFirst, wSecond);
        return;
    }
    BlendBytesScalar(first, second, out, count, wFirst, wSecond);
}

}  // namespace tp
