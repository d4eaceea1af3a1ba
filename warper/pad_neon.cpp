// The padded copy of the image with NEON: an interleaving store writes a
// row and the one below it as pairs, four texels at a time.
#include <arm_neon.h>

#include "warper/block_warper.h"

namespace tp {

void PadImageNeon(const uint32_t* image, PaddedImage* padded) {
    for (int row = 0; row < kPaddedRows; ++row) {
        const uint32_t* top = image + row * 256;
        const uint32_t* below = image + ((row + 1) & 255) * 256;
        uint32_t* out = padded->texel + 2 * row * kPaddedPitch;
        for (int col = 0; col < 256; col += 4) {
            vst2q_u32(out + 2 * col,
                      (uint32x4x2_t{{vld1q_u32(top + col), vld1q_u32(below + col)}}));
        }
        out[2 * 256] = top[0];
        out[2 * 256 + 1] = below[0];
    }
}

}  // namespace tp
