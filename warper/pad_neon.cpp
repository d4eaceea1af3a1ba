// The padded copy of the image with NEON: an interleaving store writes a
// row and the one below it as pairs, four texels at a time.
#include <arm_neon.h>

#include "warper/block_warper.h"

namespace tp {

void PadImageNeon(const uint32_t* image, PaddedImage* padded) {
    const ptrdiff_t n = padded->size();
    for (ptrdiff_t row = 0; row < n; ++row) {
        const uint32_t* top = image + row * n;
        const uint32_t* below = image + ((row + 1) & (n - 1)) * n;
        uint32_t* out = padded->texel() + 2 * row * padded->pitch();
        for (ptrdiff_t col = 0; col < n; col += 4) {
            vst2q_u32(out + 2 * col,
                      (uint32x4x2_t{{vld1q_u32(top + col), vld1q_u32(below + col)}}));
        }
        out[2 * n] = top[0];
        out[2 * n + 1] = below[0];
    }
}

}  // namespace tp
