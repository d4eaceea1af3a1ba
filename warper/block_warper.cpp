// Block setup shared by every pixel path: period shift, edge spans and row
// spans in float, then one row kernel call per pixel row.
#include "warper/block_warper.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "warper/cubic_span.h"
#include "warper/row_kernels.h"

namespace tp {

namespace {

constexpr float kPeriod = 536870912.0f;  // 2^29 units, one image width

inline float Horner(const CubicSpan& s, float t) {
    return ((s.c3 * t + s.c2) * t + s.c1) * t + s.c0;
}

const RowKernels& KernelsFor(WarpPath path, const PaddedImage* padded) {
    if (padded != nullptr) {
        if (path == WarpPath::Auto) path = BestWarpPath();
        if (path == WarpPath::Avx2 && WarpPathAvailable(path)) return *Avx2RowKernels();
        if (path == WarpPath::Sse2 && WarpPathAvailable(path)) return *Sse2RowKernels();
    }
    return ScalarRowKernels();
}

}  // namespace

// Keeps the block's coordinates positive; only the block's copies of the
// nodes change, never the grid.
void ShiftPeriod(float* a, float* b, float* c, float* d) {
    float m = *a;
    if (*b < m) m = *b;
    if (*c < m) m = *c;
    if (*d < m) m = *d;
    if (!(m < 0.0f)) return;
    // In 64 bits: a huge negative m gives k = INT32_MIN, and 2 - k must not overflow.
    const int64_t k = TruncateToInt32(m / kPeriod);
    const float offset = static_cast<float>(2 - k) * kPeriod;
    *a += offset;
    *b += offset;
    *c += offset;
    *d += offset;
}

bool WarpPathAvailable(WarpPath path) {
    switch (path) {
        case WarpPath::Auto:
        case WarpPath::Scalar:
            return true;
        case WarpPath::Sse2:
            return Sse2RowKernels() != nullptr;
        case WarpPath::Avx2:
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
            if (Avx2RowKernels() == nullptr) return false;
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

WarpPath BestWarpPath() {
    if (WarpPathAvailable(WarpPath::Avx2)) return WarpPath::Avx2;
    if (WarpPathAvailable(WarpPath::Sse2)) return WarpPath::Sse2;
    return WarpPath::Scalar;
}

void PadImage(const uint32_t* image, PaddedImage* padded) {
    uint32_t* out = padded->texel;
    for (int row = 0; row < 256; ++row) {
        std::memcpy(out + row * kPaddedPitch, image + row * 256, 256 * sizeof(uint32_t));
        out[row * kPaddedPitch + 256] = image[row * 256];
    }
    std::memcpy(out + 256 * kPaddedPitch, out, kPaddedPitch * sizeof(uint32_t));
}

void WarpBlock(WarpPath path, const PaddedImage* padded, const WarpNode& topLeft,
               const WarpNode& topRight, const WarpNode& bottomLeft, const WarpNode& bottomRight,
               int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint32_t* previous,
               int32_t prevWeight, int32_t texelWeight, uint32_t* destination, int32_t stride,
               const uint32_t* image, uint8_t bilinear) {
    if (image == nullptr || destination == nullptr) return;

    // The corners' u and v, shifted here; the grid's nodes stay as they are.
    float u[4] = {topLeft.u, topRight.u, bottomLeft.u, bottomRight.u};
    float v[4] = {topLeft.v, topRight.v, bottomLeft.v, bottomRight.v};
    ShiftPeriod(&u[0], &u[1], &u[2], &u[3]);
    ShiftPeriod(&v[0], &v[1], &v[2], &v[3]);

    // In 64 bits so that no pair of int32 bounds can overflow.
    const int64_t width = int64_t{x1} - x0;
    const int64_t height = int64_t{y1} - y0;
    if (width <= 0 || height <= 0) return;

    // Edge spans by coefficient, left edge then right edge: u, u-rate, v,
    // v-rate. Kept as four arrays so that the eight evaluations per row run
    // side by side.
    float c0[8], c1[8], c2[8], c3[8];
    const WarpNode* tops[2] = {&topLeft, &topRight};
    const WarpNode* bottoms[2] = {&bottomLeft, &bottomRight};
    const SpanLength spanHeight = PrepareSpanLength(static_cast<float>(height));
    for (int side = 0; side < 2; ++side) {
        const WarpNode& t = *tops[side];
        const WarpNode& b = *bottoms[side];
        const float top[4][2] = {
            {u[side], t.uDy}, {t.uDx, t.uDxDy}, {v[side], t.vDy}, {t.vDx, t.vDxDy}};
        const float bottom[4][2] = {
            {u[side + 2], b.uDy}, {b.uDx, b.uDxDy}, {v[side + 2], b.vDy}, {b.vDx, b.vDxDy}};
        for (int q = 0; q < 4; ++q) {
            const int k = side * 4 + q;
            c2[k] = c3[k] = 0.0f;  // what a zero-length span leaves
            SolvePreparedSpan(spanHeight, top[q][0], bottom[q][0], top[q][1], bottom[q][1], &c0[k],
                              &c1[k], &c2[k], &c3[k], KeepFloat);
        }
    }

    const bool blend = prevWeight != 0;
    const RowKernel kernel = KernelsFor(path, padded).row[bilinear != 0][blend];
    const SpanLength spanWidth = PrepareSpanLength(static_cast<float>(width));

    WarpRow row;
    row.width = static_cast<int32_t>(width);
    row.prevWeight = static_cast<uint32_t>(prevWeight) & 0xFFFFu;
    row.texelWeight = static_cast<uint32_t>(texelWeight) & 0xFFFFu;
    row.image = image;
    row.padded = padded != nullptr ? padded->texel : nullptr;

    // The float work of a batch of rows first, then their pixel loops: the
    // rows are independent, so their long float chains overlap instead of
    // each one stalling the pixel loop that follows it.
    constexpr int kBatch = 32;
    float t[kBatch];
    float e[8][kBatch];
    float cubic[2][2][kBatch];  // c2 and c3 of the u and v row spans, before truncation
    for (int64_t r0 = 0; r0 < height; r0 += kBatch) {
        const int n = static_cast<int>(height - r0 < kBatch ? height - r0 : kBatch);
        for (int j = 0; j < n; ++j) t[j] = static_cast<float>(r0 + j);
        for (int k = 0; k < 8; ++k) {
            for (int j = 0; j < n; ++j)
                e[k][j] = ((c3[k] * t[j] + c2[k]) * t[j] + c1[k]) * t[j] + c0[k];
        }
        // (left value, right value, left rate, right rate): u from edges 0, 4, 1, 5; v from 2, 6,
        // 3, 7. A zero det would leave c2 and c3 unwritten, at 0; only width 0 gives one.
        if (spanWidth.det != 0.0f) {
            for (int q = 0; q < 2; ++q) {
                const float* left = e[2 * q];
                const float* right = e[2 * q + 4];
                const float* leftRate = e[2 * q + 1];
                const float* rightRate = e[2 * q + 5];
                for (int j = 0; j < n; ++j) {
                    SpanCubicTerms(spanWidth, left[j], right[j], leftRate[j], rightRate[j],
                                   &cubic[q][0][j], &cubic[q][1][j]);
                }
            }
        } else {
            for (auto& terms : cubic) {
                for (auto& c : terms) std::fill(c, c + n, 0.0f);
            }
        }
        for (int j = 0; j < n; ++j) {
            row.a[0] = static_cast<uint32_t>(TruncateToInt32(e[0][j]));
            row.a[1] = static_cast<uint32_t>(TruncateToInt32(e[1][j]));
            row.a[2] = static_cast<uint32_t>(TruncateToInt32(cubic[0][0][j]));
            row.a[3] = static_cast<uint32_t>(TruncateToInt32(cubic[0][1][j]));
            row.b[0] = static_cast<uint32_t>(TruncateToInt32(e[2][j]));
            row.b[1] = static_cast<uint32_t>(TruncateToInt32(e[3][j]));
            row.b[2] = static_cast<uint32_t>(TruncateToInt32(cubic[1][0][j]));
            row.b[3] = static_cast<uint32_t>(TruncateToInt32(cubic[1][1][j]));
            const ptrdiff_t offset = static_cast<ptrdiff_t>(y0 + r0 + j) * stride + x0;
            row.destination = destination + offset;
            // previous may be null when copying; no pointer is formed from it then.
            row.previous = blend ? previous + offset : nullptr;
            kernel(row);
        }
    }
}

void BlockWarper(WarpNode topLeft, WarpNode topRight, WarpNode bottomLeft, WarpNode bottomRight,
                 int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint32_t* previous,
                 int32_t prevWeight, int32_t texelWeight, uint32_t* destination, int32_t stride,
                 const uint32_t* image, uint8_t bilinear) {
    WarpBlock(WarpPath::Scalar, nullptr, topLeft, topRight, bottomLeft, bottomRight, x0, y0, x1, y1,
              previous, prevWeight, texelWeight, destination, stride, image, bilinear);
}

}  // namespace tp
