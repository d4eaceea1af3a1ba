// Many-lane single-precision sine, cosine, arctangent and square root for the
// warp field's fast path. Each lane is reduced and evaluated in double
// precision and rounded to float once, so every result is within 1 ulp of
// the exact value (the error before that rounding is below 0.03 ulp) for
// arguments up to about 2^24.
//
// A float vector is one register wide (8 lanes with AVX, else 4) and its
// double work runs in two halves. The four-lane form compiles to SSE2 on
// x86-64 and to NEON on AArch64, where both halves are float64x2 registers;
// no operation is fused, so every architecture rounds alike. Everything sits in an inline namespace
// named after the instruction set, so files built for different sets can
// share this header without clashing.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#else
#include <cmath>
#endif

#if defined(__AVX2__)
#define TP_VEC_ISA avx2
#define TP_VEC_LANES 8
#else
#define TP_VEC_ISA baseline
#define TP_VEC_LANES 4
#endif

namespace tp::vec {
inline namespace TP_VEC_ISA {

inline constexpr int kLanes = TP_VEC_LANES;

typedef float FV __attribute__((vector_size(4 * TP_VEC_LANES)));
typedef int32_t IV __attribute__((vector_size(4 * TP_VEC_LANES)));
typedef uint32_t UV __attribute__((vector_size(4 * TP_VEC_LANES)));
// Half a float vector's lanes, as floats, unsigned and doubles.
typedef float FH __attribute__((vector_size(2 * TP_VEC_LANES)));
typedef uint32_t UH __attribute__((vector_size(2 * TP_VEC_LANES)));
typedef double DH __attribute__((vector_size(4 * TP_VEC_LANES)));
typedef int64_t LH __attribute__((vector_size(4 * TP_VEC_LANES)));

inline FV Splat(float a) {
    return FV{} + a;
}

namespace detail {

#if TP_VEC_LANES == 8
inline DH Low(FV x) {
    return __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1, 2, 3), DH);
}
inline DH High(FV x) {
    return __builtin_convertvector(__builtin_shufflevector(x, x, 4, 5, 6, 7), DH);
}
inline FV Join(DH low, DH high) {
    const FH l = __builtin_convertvector(low, FH);
    const FH h = __builtin_convertvector(high, FH);
    return __builtin_shufflevector(l, h, 0, 1, 2, 3, 4, 5, 6, 7);
}
inline UV Join(LH low, LH high) {
    const UH l = __builtin_convertvector(low, UH);
    const UH h = __builtin_convertvector(high, UH);
    return __builtin_shufflevector(l, h, 0, 1, 2, 3, 4, 5, 6, 7);
}
#else
inline DH Low(FV x) {
    return __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1), DH);
}
inline DH High(FV x) {
    return __builtin_convertvector(__builtin_shufflevector(x, x, 2, 3), DH);
}
inline FV Join(DH low, DH high) {
    const FH l = __builtin_convertvector(low, FH);
    const FH h = __builtin_convertvector(high, FH);
    return __builtin_shufflevector(l, h, 0, 1, 2, 3);
}
inline UV Join(LH low, LH high) {
    const UH l = __builtin_convertvector(low, UH);
    const UH h = __builtin_convertvector(high, UH);
    return __builtin_shufflevector(l, h, 0, 1, 2, 3);
}
#endif

// Lane-wise mask ? a : b, in bit operations (the conditional operator on
// double lanes may turn into branches).
inline DH Select(LH mask, DH a, DH b) {
    return (DH)(((LH)a & mask) | ((LH)b & ~mask));
}

struct Reduced {
    DH sin, cos;  // of the remainder r, |r| <= pi/4
    LH quadrant;  // x = r + quadrant * pi/2; only the low two bits are used
};

inline Reduced SinCosReduced(DH x) {
    // Adding 1.5 * 2^52 rounds to an integer and leaves it in the low bits.
    const double kShifter = 6755399441055744.0;
    const double kTwoOverPi = 0.63661977236758134308;
    // pi/2 in two parts; the first has 29 significant bits, so q * hi is exact
    // for every quadrant count q below 2^24.
    const double kHalfPiHi = 0x1.921fb54p+0;
    const double kHalfPiLo = 9.920935796805404e-10;

    const DH shifted = x * kTwoOverPi + kShifter;
    const DH q = shifted - kShifter;
    const DH r = (x - q * kHalfPiHi) - q * kHalfPiLo;
    const DH r2 = r * r;
    // Taylor series, truncated where the remainder falls below 3e-9 of the
    // result on |r| <= pi/4.
    const DH s =
        r +
        r * r2 * (-1.0 / 6.0 + r2 * (1.0 / 120.0 + r2 * (-1.0 / 5040.0 + r2 * (1.0 / 362880.0))));
    const DH c =
        1.0 +
        r2 * (-0.5 + r2 * (1.0 / 24.0 +
                           r2 * (-1.0 / 720.0 + r2 * (1.0 / 40320.0 + r2 * (-1.0 / 3628800.0)))));
    return {s, c, (LH)shifted};
}

// The angle of the point (b, a) in [0, pi], before a's sign is applied.
inline DH Atan2Magnitude(DH a, DH b) {
    const double kSqrt3 = 1.7320508075688772935;
    const double kTanTwelfthPi = 0.26794919243112270647;  // 2 - sqrt(3)
    const double kSixthPi = 0.52359877559829887308;
    const double kHalfPi = 1.5707963267948966192;
    const double kPi = 3.1415926535897932385;
    const LH kMagnitude = LH{} + INT64_C(0x7FFFFFFFFFFFFFFF);

    const DH aa = (DH)((LH)a & kMagnitude);
    const DH ba = (DH)((LH)b & kMagnitude);
    // First octant: t = small / large in [0, 1].
    const LH steep = aa > ba;
    const DH num = Select(steep, ba, aa);
    const DH den = Select(steep, aa, ba);
    // Past tan(pi/12), atan(t) = pi/6 + atan((sqrt3 t - 1) / (sqrt3 + t)).
    const LH far = num > den * kTanTwelfthPi;
    const DH top = Select(far, num * kSqrt3 - den, num);
    DH bottom = Select(far, num + den * kSqrt3, den);
    bottom = Select(bottom == 0.0, DH{} + 1.0, bottom);  // atan2(0, 0): top is 0 as well
    const DH z = top / bottom;                           // |z| <= tan(pi/12)
    const DH z2 = z * z;
    const DH p =
        z + z * z2 *
                (-1.0 / 3.0 +
                 z2 * (1.0 / 5.0 +
                       z2 * (-1.0 / 7.0 + z2 * (1.0 / 9.0 + z2 * (-1.0 / 11.0 + z2 / 13.0)))));
    DH angle = (DH)((LH)(DH{} + kSixthPi) & far) + p;
    angle = Select(steep, kHalfPi - angle, angle);
    return Select((LH)b < 0, kPi - angle, angle);  // b's sign bit, so -0 counts
}

}  // namespace detail

struct SinCosV {
    FV sin;
    FV cos;
};

inline SinCosV SinCos(FV x) {
    const detail::Reduced low = detail::SinCosReduced(detail::Low(x));
    const detail::Reduced high = detail::SinCosReduced(detail::High(x));
    const FV s = detail::Join(low.sin, high.sin);
    const FV c = detail::Join(low.cos, high.cos);
    const UV quadrant = detail::Join(low.quadrant, high.quadrant);

    const IV odd = (IV)((quadrant & 1u) != 0u);
    const FV sinPart = odd ? c : s;
    const FV cosPart = odd ? s : c;
    const UV sinSign = (quadrant & 2u) << 30;
    const UV cosSign = ((quadrant + 1u) & 2u) << 30;
    return {(FV)((UV)sinPart ^ sinSign), (FV)((UV)cosPart ^ cosSign)};
}

namespace detail {

// sin(x + offset * pi) with offset 0 or 1/2, from one polynomial: x is
// reduced by a whole number of half turns k (odd for the cosine), so
// x = r + k pi/2 with |r| <= pi/2, and the result is sin(r) with the sign of
// the number of whole turns passed.
template <bool kCosine>
inline DH HalfTurnSine(DH x) {
    const double kShifter = 6755399441055744.0;
    const double kOverPi = 0.31830988618379067154;
    const double kHalfPiHi = 0x1.921fb54p+0;
    const double kHalfPiLo = 9.920935796805404e-10;

    const DH shifted = x * kOverPi - (kCosine ? 0.5 : 0.0) + kShifter;
    const DH m = shifted - kShifter;
    // The sine adds no 0: m is never -0 (it is a difference of two equal or
    // unequal values, and equal ones give +0), so the add would change nothing.
    DH k = m + m;
    if constexpr (kCosine) k = k + 1.0;
    const DH r = (x - k * kHalfPiHi) - k * kHalfPiLo;
    const DH r2 = r * r;
    // Taylor series to r^13; the remainder is below 7e-10 on |r| <= pi/2.
    // The coefficients pair up so that the chain of dependent steps stays short.
    const DH r4 = r2 * r2;
    const DH low = -1.0 / 6.0 + r2 * (1.0 / 120.0);
    const DH mid = -1.0 / 5040.0 + r2 * (1.0 / 362880.0);
    const DH high = -1.0 / 39916800.0 + r2 * (1.0 / 6227020800.0);
    const DH s = r + r * r2 * (low + r4 * (mid + r4 * high));
    // Negative after an odd number of half turns (one more for the cosine).
    const LH sign = ((LH)shifted + (kCosine ? 1 : 0)) << 63;
    return (DH)((LH)s ^ sign);
}

}  // namespace detail

inline FV Sin(FV x) {
    return detail::Join(detail::HalfTurnSine<false>(detail::Low(x)),
                        detail::HalfTurnSine<false>(detail::High(x)));
}

inline FV Cos(FV x) {
    return detail::Join(detail::HalfTurnSine<true>(detail::Low(x)),
                        detail::HalfTurnSine<true>(detail::High(x)));
}

// The arctangent of a / b in the quadrant of the point (b, a); a comes first.
inline FV Atan2(FV a, FV b) {
    const FV angle = detail::Join(detail::Atan2Magnitude(detail::Low(a), detail::Low(b)),
                                  detail::Atan2Magnitude(detail::High(a), detail::High(b)));
    return (FV)((UV)angle | ((UV)a & 0x80000000u));
}

inline FV Sqrt(FV x) {
#if TP_VEC_LANES == 8
    return (FV)_mm256_sqrt_ps((__m256)x);
#elif defined(__SSE2__)
    return (FV)_mm_sqrt_ps((__m128)x);
#elif defined(__ARM_NEON)
    return (FV)vsqrtq_f32((float32x4_t)x);
#else
    return FV{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

}  // namespace TP_VEC_ISA
}  // namespace tp::vec
