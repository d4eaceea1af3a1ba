// Hermite cubic over a span of L pixels: p(t) = c0 + c1 t + c2 t^2 + c3 t^3.
#pragma once

#include <cstdint>

namespace tp {

struct CubicSpan {
    float c0, c1, c2, c3;
};

struct CubicSpanFixed {
    int32_t c0, c1, c2, c3;
};

// Float to int32, truncating toward zero. NaN and values outside the int32
// range give INT32_MIN, the value x86's own conversion instructions produce,
// so that no node value is undefined behaviour.
inline int32_t TruncateToInt32(float x) {
    if (x >= -2147483648.0f && x < 2147483648.0f) return static_cast<int32_t>(x);
    return INT32_MIN;
}

// Both leave c2 and c3 unwritten when the span is degenerate (length 0).
void SolveCubicSpan(float p0, float p1, float s0, float s1, float* c0, float* c1, float* c2,
                    float* c3, float length);
void SolveCubicSpanFixed(float p0, float p1, float s0, float s1, int32_t* c0, int32_t* c1,
                         int32_t* c2, int32_t* c3, float length);

}  // namespace tp
