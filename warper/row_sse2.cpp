// SSE2 pixel loops, four pixels per step. SSE2 has no gathers and no 32-bit
// low multiply, so texels are fetched one by one and the multiply is built
// from two 32 x 32 -> 64 multiplies.
#include <emmintrin.h>

#include <cstring>

#include "warper/row_kernels.h"
#include "warper/row_simd.h"

namespace tp {

namespace {

struct Sse2 {
    using Reg = __m128i;
    static constexpr int kLanes = 4;
    static constexpr bool kByteShuffle = false;

    static Reg Set1(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
    static Reg LaneIndex() { return _mm_setr_epi32(0, 1, 2, 3); }
    static Reg Add32(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    static Reg Mullo32(Reg a, Reg b) {
        const Reg even = _mm_mul_epu32(a, b);
        const Reg odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    }
    // The row polynomials from 32 x 32 -> 64 multiplies of the even lanes
    // and of the odd lanes moved down, summed in 64 bits (whose low halves
    // are the sums modulo 2^32) and joined once: six multiplies and one
    // join instead of three emulated 32-bit multiplies.
    struct Powers {
        Reg even[3], odd[3];  // t, t^2, t^3
    };
    static Powers PowersOf(Reg t) {
        const Reg t2 = Mullo32(t, t);
        const Reg t3 = Mullo32(t2, t);
        return {{t, t2, t3},
                {_mm_srli_epi64(t, 32), _mm_srli_epi64(t2, 32), _mm_srli_epi64(t3, 32)}};
    }
    static Reg Cubic(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, const Powers& p) {
        // pmuludq reads the low dword of each 64-bit lane, so the scalars
        // need no broadcast to the odd lanes.
        const Reg k[3] = {_mm_cvtsi32_si128(static_cast<int>(a1)),
                          _mm_cvtsi32_si128(static_cast<int>(a2)),
                          _mm_cvtsi32_si128(static_cast<int>(a3))};
        Reg even = _mm_setzero_si128(), odd = _mm_setzero_si128();
        for (int n = 0; n < 3; ++n) {
            const Reg kk = _mm_shuffle_epi32(k[n], 0x00);
            even = _mm_add_epi64(even, _mm_mul_epu32(kk, p.even[n]));
            odd = _mm_add_epi64(odd, _mm_mul_epu32(kk, p.odd[n]));
        }
        const Reg sum =
            _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
        return _mm_add_epi32(sum, Set1(a0));
    }

    template <int n>
    static Reg Srli32(Reg a) {
        return _mm_srli_epi32(a, n);
    }
    template <int n>
    static Reg Slli32(Reg a) {
        return _mm_slli_epi32(a, n);
    }
    template <int n>
    static Reg Srli16(Reg a) {
        return _mm_srli_epi16(a, n);
    }
    static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg AndNot(Reg a, Reg b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    template <int n>
    static Reg Slli16(Reg a) {
        return _mm_slli_epi16(a, n);
    }
    template <int imm>
    static Reg Shuffle32(Reg a) {
        return _mm_shuffle_epi32(a, imm);
    }
    static Reg Unpacklo32(Reg a, Reg b) { return _mm_unpacklo_epi32(a, b); }
    static Reg Unpackhi32(Reg a, Reg b) { return _mm_unpackhi_epi32(a, b); }
    static Reg Unpacklo64(Reg a, Reg b) { return _mm_unpacklo_epi64(a, b); }
    static Reg Unpackhi64(Reg a, Reg b) { return _mm_unpackhi_epi64(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg AddsU16(Reg a, Reg b) { return _mm_adds_epu16(a, b); }
    static Reg Mullo16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    static Reg MulHiU16(Reg a, Reg b) { return _mm_mulhi_epu16(a, b); }

    static Reg Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const Reg*>(p)); }
    static void Store(uint32_t* p, Reg x) { _mm_storeu_si128(reinterpret_cast<Reg*>(p), x); }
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

    static void Indices(Reg index, uint32_t* out) { Store(out, index); }
    static Reg Gather32(const uint32_t* base, Reg index) {
        uint32_t k[kLanes];
        Indices(index, k);
        return _mm_setr_epi32(static_cast<int>(base[k[0]]), static_cast<int>(base[k[1]]),
                              static_cast<int>(base[k[2]]), static_cast<int>(base[k[3]]));
    }
    // The four texels of pixel k in q[k].
    static void GatherQuads(const uint32_t* base, Reg index, Reg (&q)[4]) {
        uint32_t k[kLanes];
        Indices(index, k);
        for (int p = 0; p < 4; ++p) q[p] = Load(base + 2 * size_t{k[p]});
    }
};

}  // namespace

const RowKernels& Sse2RowKernels() {
    static constexpr RowKernels kernels = PackedRowKernels<Sse2>(nullptr);
    return kernels;
}

}  // namespace tp
