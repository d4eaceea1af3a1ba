// NEON pixel loops, four pixels per step. AArch64 has a 32-bit low multiply
// and a byte table lookup, so the lane polynomials take one multiply each
// and the bilinear weights come straight from the fraction bytes. Texels are
// fetched lane by lane: there is no gather.
#include <arm_neon.h>

#include <cstring>

#include "warper/row_kernels.h"
#include "warper/row_simd.h"

namespace tp {

namespace {

struct Neon {
    using Reg = uint32x4_t;
    static constexpr int kLanes = 4;
    static constexpr bool kByteShuffle = true;

    static uint16x8_t U16(Reg a) { return vreinterpretq_u16_u32(a); }
    static Reg U32(uint16x8_t a) { return vreinterpretq_u32_u16(a); }
    static uint64x2_t U64(Reg a) { return vreinterpretq_u64_u32(a); }

    static Reg Set1(uint32_t x) { return vdupq_n_u32(x); }
    static Reg LaneIndex() {
        static constexpr uint32_t kIndex[kLanes] = {0, 1, 2, 3};
        return vld1q_u32(kIndex);
    }
    static Reg Add32(Reg a, Reg b) { return vaddq_u32(a, b); }
    static Reg Mullo32(Reg a, Reg b) { return vmulq_u32(a, b); }
    template <int n>
    static Reg Srli32(Reg a) {
        return vshrq_n_u32(a, n);
    }
    template <int n>
    static Reg Slli32(Reg a) {
        return vshlq_n_u32(a, n);
    }
    template <int n>
    static Reg Srli16(Reg a) {
        return U32(vshrq_n_u16(U16(a), n));
    }
    template <int n>
    static Reg Slli16(Reg a) {
        return U32(vshlq_n_u16(U16(a), n));
    }
    static Reg And(Reg a, Reg b) { return vandq_u32(a, b); }
    static Reg Or(Reg a, Reg b) { return vorrq_u32(a, b); }
    static Reg AndNot(Reg a, Reg b) { return vbicq_u32(b, a); }  // ~a & b
    static Reg Xor(Reg a, Reg b) { return veorq_u32(a, b); }
    static Reg Unpacklo32(Reg a, Reg b) { return vzip1q_u32(a, b); }
    static Reg Unpackhi32(Reg a, Reg b) { return vzip2q_u32(a, b); }
    static Reg Unpacklo64(Reg a, Reg b) {
        return vreinterpretq_u32_u64(vzip1q_u64(U64(a), U64(b)));
    }
    static Reg Unpackhi64(Reg a, Reg b) {
        return vreinterpretq_u32_u64(vzip2q_u64(U64(a), U64(b)));
    }
    static Reg Add16(Reg a, Reg b) { return U32(vaddq_u16(U16(a), U16(b))); }
    static Reg AddsU16(Reg a, Reg b) { return U32(vqaddq_u16(U16(a), U16(b))); }
    static Reg Mullo16(Reg a, Reg b) { return U32(vmulq_u16(U16(a), U16(b))); }
    // The high halves of the 32-bit products, lanes back in order.
    static Reg MulHiU16(Reg a, Reg b) {
        const uint32x4_t low = vmull_u16(vget_low_u16(U16(a)), vget_low_u16(U16(b)));
        const uint32x4_t high = vmull_high_u16(U16(a), U16(b));
        return U32(vuzp2q_u16(vreinterpretq_u16_u32(low), vreinterpretq_u16_u32(high)));
    }

    static Reg Load(const uint32_t* p) { return vld1q_u32(p); }
    static void Store(uint32_t* p, Reg x) { vst1q_u32(p, x); }
    // Tails touch only the pixels that belong to the block.
    static Reg LoadPart(const uint32_t* p, int count) {
        uint32_t lanes[kLanes] = {};
        std::memcpy(lanes, p, static_cast<size_t>(count) * sizeof(uint32_t));
        return Load(lanes);
    }
    static void StorePart(uint32_t* p, Reg x, int count) {
        uint32_t lanes[kLanes];
        Store(lanes, x);
        std::memcpy(p, lanes, static_cast<size_t>(count) * sizeof(uint32_t));
    }

    // The weights straight from the fraction bytes (byte 2 of each lane of
    // u << 3 and v << 3), one table lookup each (an index of 0xFF reads 0),
    // then 255 - f by xor: the same lanes as the shift-and-unpack form.
    static Reg Pick(Reg x, const uint8_t (&table)[16]) {
        return vreinterpretq_u32_u8(vqtbl1q_u8(vreinterpretq_u8_u32(x), vld1q_u8(table)));
    }
    static void ShuffledWeights(Reg u3, Reg v3, Reg lowBytes, Reg (&left)[2], Reg (&right)[2],
                                Reg (&down)[2]) {
        constexpr uint8_t z = 0xFF;
        static constexpr uint8_t kLow[2][16] = {
            {2, z, 2, z, 6, z, 6, z, 2, z, 2, z, 6, z, 6, z},
            {10, z, 10, z, 14, z, 14, z, 10, z, 10, z, 14, z, 14, z}};
        static constexpr uint8_t kHigh[2][16] = {
            {z, 2, z, 2, z, 6, z, 6, z, 2, z, 2, z, 6, z, 6},
            {z, 10, z, 10, z, 14, z, 14, z, 10, z, 10, z, 14, z, 14}};
        static constexpr uint32_t kNotTop[kLanes] = {0xFF00FF00u, 0xFF00FF00u, 0, 0};
        const Reg notTop = vld1q_u32(kNotTop);
        for (int h = 0; h < 2; ++h) {
            right[h] = Pick(u3, kLow[h]);
            left[h] = Xor(right[h], lowBytes);
            down[h] = Xor(Pick(v3, kHigh[h]), notTop);
        }
    }

    static Reg Gather32(const uint32_t* base, Reg index) {
        Reg out = vdupq_n_u32(base[vgetq_lane_u32(index, 0)]);
        out = vld1q_lane_u32(base + vgetq_lane_u32(index, 1), out, 1);
        out = vld1q_lane_u32(base + vgetq_lane_u32(index, 2), out, 2);
        return vld1q_lane_u32(base + vgetq_lane_u32(index, 3), out, 3);
    }
    // The four texels of pixel k in q[k].
    static void GatherQuads(const uint32_t* base, Reg index, Reg (&q)[4]) {
        q[0] = Load(base + 2 * size_t{vgetq_lane_u32(index, 0)});
        q[1] = Load(base + 2 * size_t{vgetq_lane_u32(index, 1)});
        q[2] = Load(base + 2 * size_t{vgetq_lane_u32(index, 2)});
        q[3] = Load(base + 2 * size_t{vgetq_lane_u32(index, 3)});
    }
};

}  // namespace

const RowKernels& NeonRowKernels() {
    static constexpr RowKernels kernels = PackedRowKernels<Neon>(nullptr);
    return kernels;
}

}  // namespace tp
