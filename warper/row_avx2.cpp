// AVX2 pixel loops, eight pixels per step; chosen at run time
// only on CPUs that have AVX2.
#include <immintrin.h>

#include "warper/row_kernels.h"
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

    static Reg Gather32(const uint32_t* base, Reg index) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 4);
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

// The plain row setup eight rows at a time, with the same float operations
// in the same order, so the same roundings; built without FMA, so no
// multiply and add are fused.
void Avx2RowSetup(const EdgeSpans& edges, int64_t r0, int n, WarpRows* rows) {
    const SpanLength& s = edges.width;
    for (int j0 = 0; j0 < n; j0 += 8) {
        alignas(32) float rowIndex[8];
        for (int j = 0; j < 8; ++j) rowIndex[j] = static_cast<float>(r0 + j0 + j);
        const __m256 t = _mm256_load_ps(rowIndex);
        __m256 e[8];
        for (int k = 0; k < 8; ++k) {
            __m256 x = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(edges.c3[k]), t),
                                     _mm256_set1_ps(edges.c2[k]));
            x = _mm256_add_ps(_mm256_mul_ps(x, t), _mm256_set1_ps(edges.c1[k]));
            e[k] = _mm256_add_ps(_mm256_mul_ps(x, t), _mm256_set1_ps(edges.c0[k]));
        }
        uint32_t(*out[2])[kRowRun] = {rows->a, rows->b};
        for (size_t q = 0; q < 2; ++q) {
            // (left value, right value, left rate, right rate): u from edges 0, 4, 1, 5; v from
            // 2, 6, 3, 7. A zero det leaves c2 and c3 at 0.
            const __m256 p0 = e[2 * q], p1 = e[2 * q + 4], s0 = e[2 * q + 1], s1 = e[2 * q + 5];
            __m256 quadratic = _mm256_setzero_ps(), cubic = _mm256_setzero_ps();
            if (s.det != 0.0f) {
                const __m256 a =
                    _mm256_sub_ps(_mm256_sub_ps(p1, p0), _mm256_mul_ps(s0, _mm256_set1_ps(s.L)));
                const __m256 b = _mm256_sub_ps(s1, s0);
                quadratic = _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(b, _mm256_set1_ps(s.L3)),
                                                        _mm256_mul_ps(a, _mm256_set1_ps(s.T))),
                                          _mm256_set1_ps(s.det));
                cubic =
                    _mm256_div_ps(_mm256_sub_ps(a, _mm256_mul_ps(_mm256_set1_ps(s.L2), quadratic)),
                                  _mm256_set1_ps(s.L3));
            }
            // The packed conversion gives INT32_MIN for NaN and out-of-range
            // values, as TruncateToInt32 does.
            const __m256 terms[4] = {p0, s0, quadratic, cubic};
            for (int k = 0; k < 4; ++k) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[q][k] + j0),
                                    _mm256_cvttps_epi32(terms[k]));
            }
        }
    }
    rows->count = n;
}

}  // namespace

const RowKernels& Avx2RowKernels() {
    static constexpr RowKernels kernels = PackedRowKernels<Avx2>(Avx2RowSetup);
    return kernels;
}

}  // namespace tp
