/*
 * Solves one span per call, deriving the length terms afresh; the float and fixed-point versions
 * share the same arithmetic and differ only in the final conversion.
 */
#include "warper/cubic_span.h"

namespace tp {

void SolveCubicSpan(float p0, float p1, float s0, float s1, float* c0, float* c1, float* c2,
                    float* c3, float length) {
    SolvePreparedSpan(PrepareSpanLength(length), p0, p1, s0, s1, c0, c1, c2, c3, LeaveAsFloat);
}

void SolveCubicSpanFixed(float p0, float p1, float s0, float s1, int32_t* c0, int32_t* c1,
                         int32_t* c2, int32_t* c3, float length) {
    SolvePreparedSpan(PrepareSpanLength(length), p0, p1, s0, s1, c0, c1, c2, c3, TruncateToInt32);
}

}  // namespace tp
