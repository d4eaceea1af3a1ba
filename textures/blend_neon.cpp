// The NEON mix, sixteen bytes per step.
#include <arm_neon.h>

#include "textures/blend.h"

namespace tp {

void BlendBytesNeon(const uint8_t* first, const uint8_t* second, uint8_t* out, size_t count,
                    int32_t wFirst, int32_t wSecond) {
    // With both weights in 0..255 summing to at most 255, every sum fits
    // 16 unsigned bits, so the widening multiplies keep every bit. Other
    // weights (a fraction outside 0..1) take the reference.
    if (wFirst >= 0 && wSecond >= 0 && wFirst + wSecond <= 255) {
        const uint8x16_t wf = vdupq_n_u8(static_cast<uint8_t>(wFirst));
        const uint8x16_t ws = vdupq_n_u8(static_cast<uint8_t>(wSecond));
        size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            const uint8x16_t f = vld1q_u8(first + i);
            const uint8x16_t s = vld1q_u8(second + i);
            const uint16x8_t lo = vmlal_u8(vmull_u8(vget_low_u8(f), vget_low_u8(wf)),
                                           vget_low_u8(s), vget_low_u8(ws));
            const uint16x8_t hi = vmlal_high_u8(vmull_high_u8(f, wf), s, ws);
            vst1q_u8(out + i, vcombine_u8(vshrn_n_u16(lo, 8), vshrn_n_u16(hi, 8)));
        }
        BlendBytesScalar(first + i, second + i, out + i, count - i, wFirst, wSecond);
        return;
    }
    BlendBytesScalar(first, second, out, count, wFirst, wSecond);
}

}  // namespace tp
