// AVX-512 (F, BW, VL) pixel loops, sixteen pixels per step; chosen at run
// time only on CPUs that have it. Shuffles and unpacks work within each
// 128-bit lane, so a register behaves as four SSE2 registers side by side,
// as the AVX2 one does as two; tails use mask registers.
#include <immintrin.h>

#include "warper/row_kernels.h"
#include "warper/row_simd.h"

namespace tp {

namespace {

struct Avx512 {
    using Reg = __m512i;
    static constexpr int kLanes = 16;
    static constexpr bool kByteShuffle = true;

    static Reg Set1(uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
    static Reg LaneIndex() {
        return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    static Reg Add32(Reg a, Reg b) { return _mm512_add_epi32(a, b); }
    static Reg Mullo32(Reg a, Reg b) { return _mm512_mullo_epi32(a, b); }
    template <int n>
    static Reg Srli32(Reg a) {
        return _mm512_srli_epi32(a, n);
    }
    template <int n>
    static Reg Slli32(Reg a) {
        return _mm512_slli_epi32(a, n);
    }
    template <int n>
    static Reg Srli16(Reg a) {
        return _mm512_srli_epi16(a, n);
    }
    template <int n>
    static Reg Slli16(Reg a) {
        return _mm512_slli_epi16(a, n);
    }
    static Reg And(Reg a, Reg b) { return _mm512_and_si512(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm512_or_si512(a, b); }
    static Reg AndNot(Reg a, Reg b) { return _mm512_andnot_si512(a, b); }  // ~a & b
    static Reg Xor(Reg a, Reg b) { return _mm512_xor_si512(a, b); }
    template <int imm>
    static Reg Shuffle32(Reg a) {
        return _mm512_shuffle_epi32(a, static_cast<_MM_PERM_ENUM>(imm));
    }
    static Reg Unpacklo32(Reg a, Reg b) { return _mm512_unpacklo_epi32(a, b); }
    static Reg Unpackhi32(Reg a, Reg b) { return _mm512_unpackhi_epi32(a, b); }
    static Reg Unpacklo64(Reg a, Reg b) { return _mm512_unpacklo_epi64(a, b); }
    static Reg Unpackhi64(Reg a, Reg b) { return _mm512_unpackhi_epi64(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm512_add_epi16(a, b); }
    static Reg AddsU16(Reg a, Reg b) { return _mm512_adds_epu16(a, b); }
    static Reg Mullo16(Reg a, Reg b) { return _mm512_mullo_epi16(a, b); }
    static Reg MulHiU16(Reg a, Reg b) { return _mm512_mulhi_epu16(a, b); }

    static Reg Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
    static void Store(uint32_t* p, Reg x) { _mm512_storeu_si512(p, x); }
    static __mmask16 TailMask(int count) {
        return static_cast<__mmask16>((1u << static_cast<unsigned>(count)) - 1u);
    }
    // Masked lanes are neither read nor written, so tails stay inside the block.
    static Reg LoadPart(const uint32_t* p, int count) {
        return _mm512_maskz_loadu_epi32(TailMask(count), p);
    }
    static void StorePart(uint32_t* p, Reg x, int count) {
        _mm512_mask_storeu_epi32(p, TailMask(count), x);
    }

    // The AVX2 path's byte picks, the same in every 128-bit lane.
    static Reg Lanes(__m128i pattern) { return _mm512_broadcast_i32x4(pattern); }
    static Reg Pick(Reg x, char p0, char p1) {
        const char z = static_cast<char>(0x80);  // zero byte
        return _mm512_shuffle_epi8(
            x, Lanes(_mm_setr_epi8(p0, z, p0, z, p1, z, p1, z, p0, z, p0, z, p1, z, p1, z)));
    }
    static Reg PickHigh(Reg x, char p0, char p1) {
        const char z = static_cast<char>(0x80);
        return _mm512_shuffle_epi8(
            x, Lanes(_mm_setr_epi8(z, p0, z, p0, z, p1, z, p1, z, p0, z, p0, z, p1, z, p1)));
    }
    static void ShuffledWeights(Reg u3, Reg v3, Reg lowBytes, Reg (&left)[2], Reg (&right)[2],
                                Reg (&down)[2]) {
        const int high = static_cast<int>(0xFF00FF00u);
        const Reg notTop = Lanes(_mm_setr_epi32(high, high, 0, 0));
        for (int h = 0; h < 2; ++h) {
            const char first = static_cast<char>(8 * h + 2), second = static_cast<char>(8 * h + 6);
            right[h] = Pick(u3, first, second);
            left[h] = _mm512_xor_si512(right[h], lowBytes);
            down[h] = _mm512_xor_si512(PickHigh(v3, first, second), notTop);
        }
    }

    // Without optimisation GCC's header makes the gather a macro whose own
    // mask argument trips -Wsign-conversion; the conversion is the header's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
    static Reg Gather32(const uint32_t* base, Reg index) {
        // Unoptimised, GCC's header makes the gather a macro that passes its
        // all-lanes mask as a signed short here, which -Wsign-conversion
        // would blame on this line.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
        return _mm512_i32gather_epi32(index, base, 4);
#pragma GCC diagnostic pop
    }
#pragma GCC diagnostic pop
    static __m128i Quad(const uint32_t* base, uint32_t pair) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 2 * size_t{pair}));
    }
    // The four texels of pixels k, k + 4, k + 8 and k + 12 in the lanes of
    // q[k], so that the unpacks of each lane bring the pixels back in order.
    static void GatherQuads(const uint32_t* base, Reg index, Reg (&q)[4]) {
        alignas(64) uint32_t k[kLanes];
        Store(k, index);
        asm("" : "+m"(k));  // read back from memory, as on the AVX2 path
        for (int p = 0; p < 4; ++p) {
            Reg r = _mm512_castsi128_si512(Quad(base, k[p]));
            r = _mm512_inserti32x4(r, Quad(base, k[p + 4]), 1);
            r = _mm512_inserti32x4(r, Quad(base, k[p + 8]), 2);
            q[p] = _mm512_inserti32x4(r, Quad(base, k[p + 12]), 3);
        }
    }
};

}  // namespace

const RowKernels& Avx512RowKernels() {
    static constexpr RowKernels kernels = PackedRowKernels<Avx512>(nullptr);
    return kernels;
}

}  // namespace tp
