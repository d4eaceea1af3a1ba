// Block setup shared by every pixel path: period shift, edge spans and row
// spans in float, then one row kernel call per pixel row.
#include "warper/block_warper.h"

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

void WarpBlock(WarpPath path, const PaddedImage* padded, WarpNode topLeft, WarpNode topRight,
               WarpNode bottomLeft, WarpNode bottomRight, int32_t x0, int32_t y0, int32_t x1,
               int32_t y1, const uint32_t* previous, int32_t prevWeight, int32_t texelWeight,
               uint32_t* destination, int32_t stride, const uint32_t* image, uint8_t bilinear) {
    if (image == nullptr || destination == nullptr) return;

    ShiftPeriod(&topLeft.u, &topRight.u, &bottomLeft.u, &bottomRight.u);
    ShiftPeriod(&topLeft.v, &topRight.v, &bottomLeft.v, &bottomRight.v);

    // In 64 bits so that no pair of int32 bounds can overflow.
    const int64_t width = int64_t{x1} - x0;
    const int64_t height = int64_t{y1} - y0;
    if (width <= 0 || height <= 0) return;

    // Left edge, then right edge: u, u-rate, v, v-rate.
    CubicSpan edge[8] = {};
    const WarpNode* tops[2] = {&topLeft, &topRight};
    const WarpNode* bottoms[2] = {&bottomLeft, &bottomRight};
    const float spanHeight = static_cast<float>(height);
    for (int side = 0; side < 2; ++side) {
        const WarpNode& t = *tops[side];
        const WarpNode& b = *bottoms[side];
        CubicSpan* e = edge + side * 4;
        SolveCubicSpan(t.u, b.u, t.uDy, b.uDy, &e[0].c0, &e[0].c1, &e[0].c2, &e[0].c3, spanHeight);
        SolveCubicSpan(t.uDx, b.uDx, t.uDxDy, b.uDxDy, &e[1].c0, &e[1].c1, &e[1].c2, &e[1].c3,
                       spanHeight);
        SolveCubicSpan(t.v, b.v, t.vDy, b.vDy, &e[2].c0, &e[2].c1, &e[2].c2, &e[2].c3, spanHeight);
        SolveCubicSpan(t.vDx, b.vDx, t.vDxDy, b.vDxDy, &e[3].c0, &e[3].c1, &e[3].c2, &e[3].c3,
                       spanHeight);
    }

    const bool blend = prevWeight != 0;
    const RowKernel kernel = KernelsFor(path, padded).row[bilinear != 0][blend];
    const float spanWidth = static_cast<float>(width);

    WarpRow row{};
    row.width = static_cast<int32_t>(width);
    row.prevWeight = static_cast<uint32_t>(prevWeight) & 0xFFFFu;
    row.texelWeight = static_cast<uint32_t>(texelWeight) & 0xFFFFu;
    row.image = image;
    row.padded = padded != nullptr ? padded->texel : nullptr;

    for (int64_t r = 0; r < height; ++r) {
        const float t = static_cast<float>(r);
        float value[8];
        for (int k = 0; k < 8; ++k) value[k] = Horner(edge[k], t);

        int32_t a[4] = {};
        int32_t b[4] = {};
        SolveCubicSpanFixed(value[0], value[4], value[1], value[5], &a[0], &a[1], &a[2], &a[3],
                            spanWidth);
        SolveCubicSpanFixed(value[2], value[6], value[3], value[7], &b[0], &b[1], &b[2], &b[3],
                            spanWidth);
        for (int k = 0; k < 4; ++k) {
            row.a[k] = static_cast<uint32_t>(a[k]);
            row.b[k] = static_cast<uint32_t>(b[k]);
        }

        const ptrdiff_t offset = static_cast<ptrdiff_t>(y0 + r) * stride + x0;
        row.destination = destination + offset;
        // previous may be null when copying; no pointer is formed from it then.
        row.previous = blend ? previous + offset : nullptr;
        kernel(row);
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
