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

// Texel (col, row) of an N x N image wraps with the masks N - 1 and N^2 - 1.
struct Texels {
    const uint32_t* image;
    int shift;      // TexelShift(log2 N)
    int log2;       // log2 N
    uint32_t mask;  // N - 1
};

inline uint32_t Bilinear(const Texels& t, uint32_t u, uint32_t v) {
    const uint32_t n = t.mask + 1u;
    const uint32_t col = (u >> t.shift) & t.mask;
    const uint32_t row = (v >> t.shift) & t.mask;
    const uint32_t fu = (u >> (t.shift - 8)) & 255u;
    const uint32_t fv = (v >> (t.shift - 8)) & 255u;
    const uint32_t all = (n << t.log2) - 1u;
    const uint32_t index = (row << t.log2) + col;
    const uint32_t right = (row << t.log2) + ((col + 1u) & t.mask);
    const uint32_t below = (index + n) & all;
    const uint32_t belowRight = (right + n) & all;
    const uint32_t* image = t.image;
    const uint32_t tl = image[index], tr = image[right], bl = image[below], br = image[belowRight];
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t top = Lerp(Channel(tl, c), Channel(tr, c), fu);
        const uint32_t bottom = Lerp(Channel(bl, c), Channel(br, c), fu);
        out |= Lerp(top, bottom, fv) << (8 * c);
    }
    return out;
}

inline uint32_t Nearest(const Texels& t, uint32_t u, uint32_t v) {
    return t.image[(((v >> t.shift) & t.mask) << t.log2) + ((u >> t.shift) & t.mask)];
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
    const Texels texels{rows.image, TexelShift(rows.imageLog2), rows.imageLog2,
                        (1u << rows.imageLog2) - 1u};
    for (int j = 0; j < rows.count; ++j) {
        const uint32_t a[4] = {rows.a[0][j], rows.a[1][j], rows.a[2][j], rows.a[3][j]};
        const uint32_t b[4] = {rows.b[0][j], rows.b[1][j], rows.b[2][j], rows.b[3][j]};
        uint32_t* destination = rows.destination + j * rows.stride;
        for (int32_t i = 0; i < rows.width; ++i) {
            const uint32_t t = static_cast<uint32_t>(i);
            const uint32_t u = ((a[3] * t + a[2]) * t + a[1]) * t + a[0];
            const uint32_t v = ((b[3] * t + b[2]) * t + b[1]) * t + b[0];
            uint32_t pixel = kBilinear ? Bilinear(texels, u, v) : Nearest(texels, u, v);
            if constexpr (kBlend) {
                pixel = Blend(pixel, rows.previous[j * rows.stride + i], rows.texelWeight,
                              rows.prevWeight);
            }
            destination[i] = pixel;
        }
    }
}

// The same loops at every size: the scalar path reads N from the rows.
constexpr RowKernels ScalarTable() {
    RowKernels kernels{};
    for (auto& row : kernels.row) {
        row[0][0] = ScalarRows<false, false>;
        row[0][1] = ScalarRows<false, true>;
        row[1][0] = ScalarRows<true, false>;
        row[1][1] = ScalarRows<true, true>;
    }
    return kernels;
}
constexpr RowKernels kScalar = ScalarTable();

}  // namespace

const RowKernels& ScalarRowKernels() {
    return kScalar;
}

}  // namespace tp
