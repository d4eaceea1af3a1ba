// Block setup shared by every pixel path: period shift, edge spans and row
// spans in float, then the path's pixel loops, one call per run of rows.
#include "warper/block_warper.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "warper/cubic_span.h"
#if defined(__SSE2__) && !defined(TIDEPOOL_SCALAR_ONLY)
#include <emmintrin.h>
#endif
#include "warper/row_kernels.h"

namespace tp {

namespace {

// TruncateToInt32 over a run whose length is a multiple of 4. Its SSE2 stays
// outside the kernel choice: every x86 build computes its floats in SSE2
// (the top-level CMakeLists refuses one that does not), so the instruction
// is there whatever path a start takes, and it gives the bytes of the plain
// loop, which only a TIDEPOOL_SCALAR_ONLY build or another CPU runs.
void TruncateRun(const float* in, uint32_t* out, int count) {
#if defined(__SSE2__) && !defined(TIDEPOOL_SCALAR_ONLY)
    // The packed conversion gives INT32_MIN for NaN and out-of-range values,
    // exactly as TruncateToInt32 does.
    for (int j = 0; j < count; j += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                         _mm_cvttps_epi32(_mm_loadu_ps(in + j)));
    }
#else
    for (int j = 0; j < count; ++j) out[j] = static_cast<uint32_t>(TruncateToInt32(in[j]));
#endif
}

// The float work of a run of rows, worked out in whole fours, a few rows
// past the block if need be; those rows are never drawn.
void PlainRowSetup(const EdgeSpans& edges, int64_t r0, int n, WarpRows* rows) {
    float t[kRowRun];
    float e[8][kRowRun];
    float cubic[2][2][kRowRun];  // c2 and c3 of the u and v row spans, before truncation
    const int n4 = (n + 3) & ~3;
    for (int j = 0; j < n4; ++j) t[j] = static_cast<float>(r0 + j);
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < n4; ++j)
            e[k][j] =
                ((edges.c3[k] * t[j] + edges.c2[k]) * t[j] + edges.c1[k]) * t[j] + edges.c0[k];
    }
    // (left value, right value, left rate, right rate): u from edges 0, 4, 1, 5; v from 2, 6,
    // 3, 7. A zero det would leave c2 and c3 unwritten, at 0; only width 0 gives one.
    if (edges.width.det != 0.0f) {
        for (size_t q = 0; q < 2; ++q) {
            const float* left = e[2 * q];
            const float* right = e[2 * q + 4];
            const float* leftRate = e[2 * q + 1];
            const float* rightRate = e[2 * q + 5];
            for (int j = 0; j < n4; ++j) {
                SpanCubicTerms(edges.width, left[j], right[j], leftRate[j], rightRate[j],
                               &cubic[q][0][j], &cubic[q][1][j]);
            }
        }
    } else {
        for (auto& terms : cubic) {
            for (auto& c : terms) std::fill(c, c + n4, 0.0f);
        }
    }
    const float* sources[8] = {e[0], e[1], cubic[0][0], cubic[0][1],
                               e[2], e[3], cubic[1][0], cubic[1][1]};
    for (int k = 0; k < 4; ++k) {
        TruncateRun(sources[k], rows->a[k], n4);
        TruncateRun(sources[k + 4], rows->b[k], n4);
    }
    rows->count = n;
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
    const int64_t k = TruncateToInt32(m / kImagePeriod);
    const float offset = static_cast<float>(2 - k) * kImagePeriod;
    *a += offset;
    *b += offset;
    *c += offset;
    *d += offset;
}

PaddedImage::~PaddedImage() {
    std::free(texel_);
}

PaddedImage::PaddedImage(PaddedImage&& other) noexcept
    : texel_(std::exchange(other.texel_, nullptr)), log2_(std::exchange(other.log2_, 0)) {}

PaddedImage& PaddedImage::operator=(PaddedImage&& other) noexcept {
    if (this != &other) {
        std::free(texel_);
        texel_ = std::exchange(other.texel_, nullptr);
        log2_ = std::exchange(other.log2_, 0);
    }
    return *this;
}

bool PaddedImage::Resize(int imageLog2) {
    if (texel_ != nullptr && log2_ == imageLog2) return true;
    std::free(texel_);
    texel_ = nullptr;
    log2_ = 0;
    if (imageLog2 < kMinImageLog2 || imageLog2 > kMaxImageLog2) return false;
    const size_t n = size_t{1} << imageLog2;
    texel_ = static_cast<uint32_t*>(std::malloc(2 * (n + 1) * n * sizeof(uint32_t)));
    if (texel_ != nullptr) log2_ = imageLog2;
    return texel_ != nullptr;
}

void PadImage(const uint32_t* image, PaddedImage* padded) {
    const ptrdiff_t n = padded->size();
    const ptrdiff_t pitch = padded->pitch();
    for (ptrdiff_t row = 0; row < n; ++row) {
        const uint32_t* top = image + row * n;
        const uint32_t* below = image + ((row + 1) & (n - 1)) * n;
        uint32_t* out = padded->texel() + 2 * row * pitch;
        for (ptrdiff_t col = 0; col < pitch; ++col) {
            out[2 * col] = top[col & (n - 1)];
            out[2 * col + 1] = below[col & (n - 1)];
        }
    }
}

WarpKernels WarpKernelsFor(SimdPath path) {
    using RowTable = const RowKernels& (*)();
    const RowTable rows =
        PickKernel<RowTable>(path, {.scalar = ScalarRowKernels,
                                    .sse2 = TP_SSE2_KERNEL(Sse2RowKernels),
                                    .avx2 = TP_AVX2_KERNEL(Avx2RowKernels),
                                    .neon = TP_NEON_KERNEL(NeonRowKernels),
                                    .avx512 = TP_AVX512_KERNEL(Avx512RowKernels)});
    const PadKernel pad = PickKernel<PadKernel>(path, {.scalar = PadImage,
                                                       .sse2 = TP_SSE2_KERNEL(PadImageSse2),
                                                       .avx2 = TP_AVX2_KERNEL(PadImageAvx2),
                                                       .neon = TP_NEON_KERNEL(PadImageNeon)});
    return {&rows(), pad};
}

WarpKernels ScalarWarpKernels() {
    return {&ScalarRowKernels(), PadImage};
}

void WarpBlockDispatch(const RowKernels& chosen, const BlockJob& job) {
    if (job.image == nullptr || job.destination == nullptr) return;

    // The corners' u and v, shifted here; the grid's nodes stay as they are.
    const WarpNode* tops[2] = {&job.topLeft, &job.topRight};
    const WarpNode* bottoms[2] = {&job.bottomLeft, &job.bottomRight};
    float u[4] = {job.topLeft.u, job.topRight.u, job.bottomLeft.u, job.bottomRight.u};
    float v[4] = {job.topLeft.v, job.topRight.v, job.bottomLeft.v, job.bottomRight.v};
    ShiftPeriod(&u[0], &u[1], &u[2], &u[3]);
    ShiftPeriod(&v[0], &v[1], &v[2], &v[3]);

    // In 64 bits so that no pair of int32 bounds can overflow.
    const int64_t width = int64_t{job.x1} - job.x0;
    const int64_t height = int64_t{job.y1} - job.y0;
    if (width <= 0 || height <= 0) return;

    // Edge spans by coefficient, left edge then right edge: u, u-rate, v,
    // v-rate. Kept as four arrays so that the eight evaluations per row run
    // side by side.
    EdgeSpans edges;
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
            edges.c2[k] = edges.c3[k] = 0.0f;  // what a zero-length span leaves
            SolvePreparedSpan(spanHeight, top[q][0], bottom[q][0], top[q][1], bottom[q][1],
                              &edges.c0[k], &edges.c1[k], &edges.c2[k], &edges.c3[k], LeaveAsFloat);
        }
    }

    const bool blend = job.prevWeight != 0;
    if (job.imageLog2 < kMinImageLog2 || job.imageLog2 > kMaxImageLog2) return;
    const bool paddedFits = job.padded != nullptr && job.padded->log2() == job.imageLog2;
    const RowKernels& kernels = chosen.readsPadded && !paddedFits ? ScalarRowKernels() : chosen;
    const RowKernel kernel = kernels.row[job.imageLog2 - kMinImageLog2][job.bilinear != 0][blend];
    const RowSetup setup = kernels.setup != nullptr ? kernels.setup : PlainRowSetup;
    edges.width = PrepareSpanLength(static_cast<float>(width));

    WarpRows rows;
    rows.width = static_cast<int32_t>(width);
    rows.prevWeight = static_cast<uint32_t>(job.prevWeight) & 0xFFFFu;
    rows.texelWeight = static_cast<uint32_t>(job.texelWeight) & 0xFFFFu;
    rows.stride = job.stride;
    rows.image = job.image;
    rows.padded = kernels.readsPadded ? job.padded->texel() : nullptr;
    rows.imageLog2 = job.imageLog2;

    // The float work of a run of rows first, then their pixel loops: the
    // rows are independent, so their float chains overlap, and the loops
    // below run side by side over the run.
    for (int64_t r0 = 0; r0 < height; r0 += kRowRun) {
        const int n = static_cast<int>(height - r0 < kRowRun ? height - r0 : kRowRun);
        setup(edges, r0, n, &rows);
        const ptrdiff_t offset = static_cast<ptrdiff_t>(job.y0 + r0) * job.stride + job.x0;
        rows.destination = job.destination + offset;
        // previous may be null when copying; no pointer is formed from it then.
        rows.previous = blend ? job.previous + offset : nullptr;
        kernel(rows);
    }
}

void WarpBlockReference(const BlockJob& job) {
    WarpBlockDispatch(ScalarRowKernels(), job);
}

}  // namespace tp
