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
    static Reg AndNot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }  // ~a & b
    static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    // Shifts of 64-bit lanes, shuffles and unpacks work within each 128-bit
    // half, so a register behaves as two SSE2 registers side by side.
    template <int n>
    static Reg Slli16(Reg a) {
        return _mm256_slli_epi16(a, n);
    }
    template <int n>
    static Reg Srli64(Reg a) {
        return _mm256_srli_epi64(a, n);
    }
    template <int n>
    static Reg Slli64(Reg a) {
        return _mm256_slli_epi64(a, n);
    }
    static Reg BlendOdd(Reg a, Reg b) { return _mm256_blend_epi32(a, b, 0xAA); }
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

    static Reg Gather32(const uint32_t* base, Reg index) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 4);
    }
    // One dword per pixel with the bytes 255 - fu, fu, 255 - fv, fv; each
    // weight vector is then one byte shuffle of it.
    static Reg Spread(Reg bytes, char p0, char p1, char p2, char p3) {
        const char z = static_cast<char>(0x80);  // zero byte
        const __m256i pick =
            _mm256_setr_epi8(p0, z, p0, z, p1, z, p1, z, p2, z, p2, z, p3, z, p3, z,  //
                             p0, z, p0, z, p1, z, p1, z, p2, z, p2, z, p3, z, p3, z);
        return _mm256_shuffle_epi8(bytes, pick);
    }
    static void Weights(Reg u, Reg v, Reg k255, BilinearWeights<Avx2>* w) {
        const Reg fractions =
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(u, 13), k255),
                            _mm256_and_si256(_mm256_slli_epi32(v, 3), _mm256_set1_epi32(0xFF0000)));
        const Reg bytes =
            _mm256_or_si256(_mm256_slli_epi32(fractions, 8),
                            _mm256_xor_si256(fractions, _mm256_set1_epi32(0x00FF00FF)));
        w->acrossA = Spread(bytes, 0, 1, 8, 9);    // pixels 0 and 2 of each half
        w->acrossB = Spread(bytes, 4, 5, 12, 13);  // pixels 1 and 3
        w->top = Spread(bytes, 2, 6, 10, 14);
        w->bottom = Spread(bytes, 3, 7, 11, 15);
    }

    static __m128i Pairs(const uint32_t* base, uint32_t first, uint32_t second) {
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + first));
        return _mm_castpd_si128(
            _mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(base + second)));
    }
    // The even pixels 0, 2, 4, 6 into a and the odd ones into b, each as
    // texel and right neighbour. Plain 64-bit loads beat the gather
    // instructions here.
    static void GatherPairs(const uint32_t* base, Reg index, Reg* a, Reg* b) {
        alignas(32) uint32_t k[kLanes];
        Store(k, index);
        *a = _mm256_inserti128_si256(_mm256_castsi128_si256(Pairs(base, k[0], k[2])),
                                     Pairs(base, k[4], k[6]), 1);
        *b = _mm256_inserti128_si256(_mm256_castsi128_si256(Pairs(base, k[1], k[3])),
                                     Pairs(base, k[5], k[7]), 1);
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
