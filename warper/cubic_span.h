// Hermite cubic over a span of L pixels: p(t) = c0 + c1 t + c2 t^2 + c3 t^3.
#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace tp {

struct CubicSpan {
    float c0, c1, c2, c3;
};

struct CubicSpanFixed {
    int32_t c0, c1, c2, c3;
};

// Float to int32, truncating toward zero. NaN and values outside the int32
// range give INT32_MIN, which is what x86's conversion instruction returns,
// so there it is that one instruction.
inline int32_t TruncateToInt32(float x) {
#if defined(__SSE__) || defined(__x86_64__)
    return _mm_cvtt_ss2si(_mm_set_ss(x));
#else
    if (x >= -2147483648.0f && x < 2147483648.0f) return static_cast<int32_t>(x);
    return INT32_MIN;
#endif
}

inline float LeaveAsFloat(float x) {
    return x;
}

// The terms that depend only on the span length, so that spans of one
// length can share them. The order of the float operations is fixed: the
// rendered bytes depend on every rounding step.
struct SpanLength {
    float L, L2, L3, T, det;
};

inline SpanLength PrepareSpanLength(float L) {
    SpanLength s;
    s.L = L;
    s.L3 = L * L * L;
    s.L2 = L * L;
    s.T = (L * 3.0f) * L;
    const float D = L * 2.0f;
    s.det = D * s.L3 - s.T * s.L2;
    return s;
}

// The float c2 and c3 of a span; det must not be 0.
inline void SpanCubicTerms(const SpanLength& s, float p0, float p1, float s0, float s1, float* c2,
                           float* c3) {
    const float A = (p1 - p0) - s0 * s.L;
    const float B = s1 - s0;
    const float quadratic = (B * s.L3 - A * s.T) / s.det;
    *c2 = quadratic;
    *c3 = (A - s.L2 * quadratic) / s.L3;
}

// Leaves c2 and c3 unwritten when det is 0 (length 0). The fixed-point c3
// truncates the float quotient, which used the float c2, not its truncation.
template <class Out, class Convert>
inline void SolvePreparedSpan(const SpanLength& s, float p0, float p1, float s0, float s1, Out* c0,
                              Out* c1, Out* c2, Out* c3, Convert convert) {
    *c0 = convert(p0);
    *c1 = convert(s0);
    if (s.det == 0.0f) return;
    float quadratic, cubic;
    SpanCubicTerms(s, p0, p1, s0, s1, &quadratic, &cubic);
    *c2 = convert(quadratic);
    *c3 = convert(cubic);
}

void SolveCubicSpan(float p0, float p1, float s0, float s1, float* c0, float* c1, float* c2,
                    float* c3, float length);
void SolveCubicSpanFixed(float p0, float p1, float s0, float s1, int32_t* c0, int32_t* c1,
                         int32_t* c2, int32_t* c3, float length);

}  // namespace tp
