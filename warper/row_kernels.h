// The per-row pixel loops behind the block warper, one set per path.
#pragma once

#include <cstdint>

namespace tp {

// One pixel row of a block: U(i) = ((a3 i + a2) i + a1) i + a0 modulo 2^32,
// V likewise from b.
struct WarpRow {
    uint32_t a[4];
    uint32_t b[4];
    int32_t width;             // > 0
    const uint32_t* previous;  // row start in the previous frame; null when copying
    uint32_t* destination;     // row start in the next frame
    uint32_t prevWeight;       // low 16 bits, as a 16-bit lane multiply takes them
    uint32_t texelWeight;
    const uint32_t* image;   // 256 x 256 (scalar path)
    const uint32_t* padded;  // PaddedImage texels (packed paths)
};

using RowKernel = void (*)(const WarpRow&);

// Indexed [bilinear][blend].
struct RowKernels {
    RowKernel row[2][2];
};

const RowKernels& ScalarRowKernels();
const RowKernels* Sse2RowKernels();  // null when not built
const RowKernels* Avx2RowKernels();  // null when not built; caller checks the CPU

}  // namespace tp
