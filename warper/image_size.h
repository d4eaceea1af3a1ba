// The sizes of image the warper samples: N x N texels, N a power of two.
// Texture coordinates keep 2^29 units per image period at every N; the
// texel index is the log2(N) bits below bit 29 and the eight bits below
// those are the bilinear fraction, so at N = 256 they are bits 21-28 and
// 13-20.
#pragma once

#include <cstdint>

namespace tp {

inline constexpr int kMinImageLog2 = 8;   // 256, the module's size
inline constexpr int kMaxImageLog2 = 11;  // 2048
inline constexpr int kImageSizes = kMaxImageLog2 - kMinImageLog2 + 1;
inline constexpr int kPeriodBits = 29;

// The shift that brings a coordinate's texel index down to bit 0.
constexpr int TexelShift(int imageLog2) {
    return kPeriodBits - imageLog2;
}

// log2(n) for a power of two within the warper's range, else -1.
constexpr int ImageLog2Of(int64_t n) {
    for (int k = kMinImageLog2; k <= kMaxImageLog2; ++k) {
        if (n == (int64_t{1} << k)) return k;
    }
    return -1;
}

}  // namespace tp
