// The order of the float operations is fixed: the rendered bytes depend on
// every rounding step, so do not "simplify" the algebra.
#include "warper/cubic_span.h"

namespace tp {

namespace {

inline float KeepFloat(float x) {
    return x;
}

template <class Out, class Convert>
inline void Solve(float p0, float p1, float s0, float s1, Out* c0, Out* c1, Out* c2, Out* c3,
                  float length, Convert convert) {
    const float L = length;
    const float L3 = L * L * L;
    const float L2 = L * L;
    const float A = (p1 - p0) - s0 * L;
    const float T = (L * 3.0f) * L;
    const float D = L * 2.0f;
    const float B = s1 - s0;
    *c0 = convert(p0);
    *c1 = convert(s0);
    const float det = D * L3 - T * L2;
    if (det == 0.0f) return;
    const float quadratic = (B * L3 - A * T) / det;
    *c2 = convert(quadratic);
    // Uses the float quadratic term, not its truncation.
    *c3 = convert((A - L2 * quadratic) / L3);
}

}  // namespace

void SolveCubicSpan(float p0, float p1, float s0, float s1, float* c0, float* c1, float* c2,
                    float* c3, float length) {
    Solve(p0, p1, s0, s1, c0, c1, c2, c3, length, KeepFloat);
}

void SolveCubicSpanFixed(float p0, float p1, float s0, float s1, int32_t* c0, int32_t* c1,
                         int32_t* c2, int32_t* c3, float length) {
    Solve(p0, p1, s0, s1, c0, c1, c2, c3, length, TruncateToInt32);
}

}  // namespace tp
