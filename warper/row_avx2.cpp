// AVX2 pixel loops, eight pixels per step with gathers; chosen at run time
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
    static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    // All unpacks and the pack work within each 128-bit half, so a register
    // behaves as two SSE2 registers side by side.
    static Reg Unpacklo8(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    static Reg Unpackhi8(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }
    static Reg Unpacklo32(Reg a, Reg b) { return _mm256_unpacklo_epi32(a, b); }
    static Reg Unpackhi32(Reg a, Reg b) { return _mm256_unpackhi_epi32(a, b); }
    static Reg Unpacklo64(Reg a, Reg b) { return _mm256_unpacklo_epi64(a, b); }
    static Reg Unpackhi64(Reg a, Reg b) { return _mm256_unpackhi_epi64(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg AddsU16(Reg a, Reg b) { return _mm256_adds_epu16(a, b); }
    static Reg Mullo16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg MulHiU16(Reg a, Reg b) { return _mm256_mulhi_epu16(a, b); }
    static Reg PackUS16(Reg a, Reg b) { return _mm256_packus_epi16(a, b); }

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

    static Reg Gather32(const uint32_t* base, Reg index) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 4);
    }
    // Pixels 0, 1, 4, 5 into a and 2, 3, 6, 7 into b (the unpacklo and
    // unpackhi halves of a pixel register), each as texel and right
    // neighbour. Plain 64-bit loads beat the gather instructions here.
    static __m128i Pairs(const uint32_t* base, uint32_t first, uint32_t second) {
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + first));
        return _mm_castpd_si128(
            _mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(base + second)));
    }
    static void GatherPairs(const uint32_t* base, Reg index, Reg* a, Reg* b) {
        alignas(32) uint32_t k[kLanes];
        Store(k, index);
        *a = _mm256_inserti128_si256(_mm256_castsi128_si256(Pairs(base, k[0], k[1])),
                                     Pairs(base, k[4], k[5]), 1);
        *b = _mm256_inserti128_si256(_mm256_castsi128_si256(Pairs(base, k[2], k[3])),
                                     Pairs(base, k[6], k[7]), 1);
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
