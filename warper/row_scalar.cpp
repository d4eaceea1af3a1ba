// The plain per-pixel formulas, one channel at a time. Built without
// auto-vectorisation so that it stays an independent reference for the
// packed paths.
#include <algorithm>

#include "warper/row_kernels.h"

namespace tp {

namespace {

inline uint32_t Channel(uint32_t pixel, int c) {
    return (pixel >> (8 * c)) & 255u;
}

// The weights add up to 255, and each product is shifted before the add, so
// the low-byte carries are lost: 255 everywhere samples as 253.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
    return std::min(255u, ((a * (255u - f)) >> 8) + ((b * f) >> 8));
}

inline uint32_t Bilinear(const uint32_t* image, uint32_t u, uint32_t v) {
    const uint32_t col = (u >> 21) & 255u;
    const uint32_t row = (v >> 21) & 255u;
    const uint32_t fu = (u >> 13) & 255u;
    const uint32_t fv = (v >> 13) & 255u;
    const uint32_t index = row * 256u + col;
    const uint32_t right = row * 256u + ((col + 1u) & 255u);
    const uint32_t below = (index + 256u) & 65535u;
    const uint32_t belowRight = (right + 256u) & 65535u;
    const uint32_t tl = image[index], tr = image[right], bl = image[below], br = image[belowRight];
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t top = Lerp(Channel(tl, c), Channel(tr, c), fu);
        const uint32_t bottom = Lerp(Channel(bl, c), Channel(br, c), fu);
        out |= Lerp(top, bottom, fv) << (8 * c);
    }
    return out;
}

inline uint32_t Nearest(const uint32_t* image, uint32_t u, uint32_t v) {
    return image[((v >> 21) & 255u) * 256u + ((u >> 21) & 255u)];
}

// Products keep their low 16 bits and the sum saturates at 65535, as in
// 16-bit lanes.
inline uint32_t Blend(uint32_t sample, uint32_t prev, uint32_t texelWeight, uint32_t prevWeight) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t sum = ((Channel(sample, c) * texelWeight) & 0xFFFFu) +
                             ((Channel(prev, c) * prevWeight) & 0xFFFFu);
        out |= (std::min(65535u, sum) >> 8) << (8 * c);
    }
    return out;
}

template <bool kBilinear, bool kBlend>
void ScalarRows(const WarpRows& rows) {
    for (int j = 0; j < rows.count; ++j) {
        const uint32_t a[4] = {rows.a[0][j], rows.a[1][j], rows.a[2][j], rows.a[3][j]};
        const uint32_t b[4] = {rows.b[0][j], rows.b[1][j], rows.b[2][j], rows.b[3][j]};
        uint32_t* destination = rows.destination + j * rows.stride;
        for (int32_t i = 0; i < rows.width; ++i) {
            const uint32_t t = static_cast<uint32_t>(i);
            const uint32_t u = ((a[3] * t + a[2]) * t + a[1]) * t + a[0];
            const uint32_t v = ((b[3] * t + b[2]) * t + b[1]) * t + b[0];
            uint32_t pixel = kBilinear ? Bilinear(rows.image, u, v) : Nearest(rows.image, u, v);
            if constexpr (kBlend) {
                pixel = Blend(pixel, rows.previous[j * rows.stride + i], rows.texelWeight,
                              rows.prevWeight);
            }
            destination[i] = pixel;
        }
    }
}

constexpr RowKernels kScalar = {{{ScalarRows<false, false>, ScalarRows<false, true>},
                                 {ScalarRows<true, false>, ScalarRows<true, true>}},
                                nullptr};

}  // namespace

const RowKernels& ScalarRowKernels() {
    return kScalar;
}

}  // namespace tp
