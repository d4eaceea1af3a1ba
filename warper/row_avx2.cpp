// AVX2 pixel loops, eight pixels per step; chosen at run time
// only on CPUs that have AVX2. Built with -mavx2 on x86-64 Linux only.
#include "warper/row_kernels.h"

#if defined(__AVX2__) && !defined(TIDEPOOL_SCALAR_ONLY)

#include <immintrin.h>

#include "warper/row_simd.h"

namespace tp {

namespace {

struct Avx2 {
    using Reg = __m256i;
    static constexpr int kLanes = 8;
    static constexpr bool kByteShuffle = true;

    static Reg Set1(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    static Reg LaneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static Reg Add32(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
    static Reg Mullo32(Reg a, Reg b) { return _mm256_mullo_epi32(a, b); }
    template <int n>
    static Reg Srli32(Reg a) {
        return _mm256_srli_epi32(a, n);
    }
    template <int n>
    static Reg Slli32(Reg a) {
        return _mm256_slli_epi32(a, n);
    }
    template <int n>
    static Reg Srli16(Reg a) {
        return _mm256_srli_epi16(a, n);
    }
    static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg AndNot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }  // ~a & b
    static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    // Shifts of 64-bit lanes, shuffles and unpacks work within each 128-bit
    // half, so a register behaves as two SSE2 registers side by side.
    template <int n>
    static Reg Slli16(Reg a) {
        return _mm256_slli_epi16(a, n);
    }
    template <int imm>
    static Reg Shuffle32(Reg a) {
        return _mm256_shuffle_epi32(a, imm);
    }
    static Reg Unpacklo32(Reg a, Reg b) { return _mm256_unpacklo_epi32(a, b); }
    static Reg Unpackhi32(Reg a, Reg b) { return _mm256_unpackhi_epi32(a, b); }
    static Reg Unpacklo64(Reg a, Reg b) { return _mm256_unpacklo_epi64(a, b); }
    static Reg Unpackhi64(Reg a, Reg b) { return _mm256_unpackhi_epi64(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg AddsU16(Reg a, Reg b) { return _mm256_adds_epu16(a, b); }
    static Reg Mullo16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg MulHiU16(Reg a, Reg b) { return _mm256_mulhi_epu16(a, b); }

    static Reg Load(const uint32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const Reg*>(p));
    }
    static void Store(uint32_t* p, Reg x) { _mm256_storeu_si256(reinterpret_cast<Reg*>(p), x); }
    static Reg TailMask(int count) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), LaneIndex());
    }
    // Masked lanes are neither read nor written, so tails stay inside the block.
    static Reg LoadPart(const uint32_t* p, int count) {
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), TailMask(count));
    }
    static void StorePart(uint32_t* p, Reg x, int count) {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), TailMask(count), x);
    }

    // The weights straight from the fraction bytes (byte 2 of each dword of
    // u << 3 and v << 3), one byte shuffle each, then 255 - f by xor.
    static Reg Pick(Reg x, char p0, char p1) {
        const char z = static_cast<char>(0x80);  // zero byte
        return _mm256_shuffle_epi8(
            x, _mm256_setr_epi8(p0, z, p0, z, p1, z, p1, z, p0, z, p0, z, p1, z, p1, z, p0, z, p0,
                                z, p1, z, p1, z, p0, z, p0, z, p1, z, p1, z));
    }
    static Reg PickHigh(Reg x, char p0, char p1) {
        const char z = static_cast<char>(0x80);
        return _mm256_shuffle_epi8(
            x, _mm256_setr_epi8(z, p0, z, p0, z, p1, z, p1, z, p0, z, p0, z, p1, z, p1, z, p0, z,
                                p0, z, p1, z, p1, z, p0, z, p0, z, p1, z, p1));
    }
    static void ShuffledWeights(Reg u3, Reg v3, Reg lowBytes, Reg (&left)[2], Reg (&right)[2],
                                Reg (&down)[2]) {
        const int high = static_cast<int>(0xFF00FF00u);
        const Reg notTop = _mm256_setr_epi32(high, high, 0, 0, high, high, 0, 0);
        for (int h = 0; h < 2; ++h) {
            const char first = static_cast<char>(8 * h + 2), second = static_cast<char>(8 * h + 6);
            right[h] = Pick(u3, first, second);
            left[h] = _mm256_xor_si256(right[h], lowBytes);
            down[h] = _mm256_xor_si256(PickHigh(v3, first, second), notTop);
        }
    }

    // Texel of each pair index: a pair is two dwords.
    static Reg Gather32(const uint32_t* base, Reg index) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 8);
    }
    static __m128i Quad(const uint32_t* base, uint32_t pair) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 2 * size_t{pair}));
    }
    // The four texels of pixels k and k + 4 in the halves of q[k], so that
    // the unpacks of each half bring the pixels back in order. Plain loads
    // beat the gather instructions here.
    static void GatherQuads(const uint32_t* base, Reg index, Reg (&q)[4]) {
        alignas(32) uint32_t k[kLanes];
        Store(k, index);
        // Read the indices back from memory: one store and eight loads cost
        // less than the eight lane extractions the compiler would make.
        asm("" : "+m"(k));
        for (int p = 0; p < 4; ++p) {
            q[p] = _mm256_inserti128_si256(_mm256_castsi128_si256(Quad(base, k[p])),
                                           Quad(base, k[p + 4]), 1);
        }
    }
};

}  // namespace

const RowKernels* Avx2RowKernels() {
    return &kPackedRowKernels<Avx2>;
}

}  // namespace tp

#else

namespace tp {
const RowKernels* Avx2RowKernels() {
    return nullptr;
}
}  // namespace tp

#endif
