// The per-row pixel loops behind the block warper, one set per path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "warper/cubic_span.h"
#include "warper/image_size.h"

namespace tp {

inline constexpr int kRowRun = 32;  // rows per kernel call

// A run of up to kRowRun rows of one block. Row j: U(i) = ((a3 i + a2) i +
// a1) i + a0 modulo 2^32 with ak = a[k][j], V likewise from b.
struct WarpRows {
    uint32_t a[4][kRowRun];
    uint32_t b[4][kRowRun];
    int count;
    int32_t width;        // > 0
    uint32_t prevWeight;  // low 16 bits, as a 16-bit lane multiply takes them
    uint32_t texelWeight;
    uint32_t* destination;     // first pixel of row 0; row j lies j * stride further
    const uint32_t* previous;  // likewise in the previous frame; null when copying
    ptrdiff_t stride;
    const uint32_t* image;   // N x N (scalar path; nearest sampling on all paths)
    const uint32_t* padded;  // PaddedImage texels (bilinear on the packed paths)
    int imageLog2;           // log2(N), kMinImageLog2 .. kMaxImageLog2
};

using RowKernel = void (*)(const WarpRows&);

// A block's edge spans by coefficient (left edge then right edge: u, u-rate,
// v, v-rate) and its width as a span length.
struct EdgeSpans {
    float c0[8], c1[8], c2[8], c3[8];
    SpanLength width;
};

// Fills a, b and count of rows r0 .. r0 + n - 1 (n <= kRowRun).
using RowSetup = void (*)(const EdgeSpans& edges, int64_t r0, int n, WarpRows* rows);

// Indexed [log2(N) - kMinImageLog2][bilinear][blend]: the packed loops
// shift by constants, one set per image size. A null setup means the plain
// one of the block warper. The packed loops read the padded copy of the
// image for bilinear sampling.
struct RowKernels {
    RowKernel row[kImageSizes][2][2];
    RowSetup setup;
    bool readsPadded = false;
};

// One table per instruction-set file; each exists only in builds that have
// its path (TIDEPOOL_HAVE_SSE2, ...), and WarpKernelsFor picks among them.
const RowKernels& ScalarRowKernels();
const RowKernels& Sse2RowKernels();
const RowKernels& Avx2RowKernels();
const RowKernels& NeonRowKernels();
const RowKernels& Avx512RowKernels();

}  // namespace tp
