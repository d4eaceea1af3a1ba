/*
 * Checks SolveCubicSpan, which writes four float coefficients, and SolveCubicSpanFixed, which
 * gives the same span truncated to int32. The tests hold the pair to worked spans, to an exact
 * sequence of float steps and to what they write at length zero. TruncateToInt32 is also tested by
 * itself, on values for which a plain cast is undefined. Coefficients come out lowest power first,
 * and the length is the last argument.
 */
#include "warper/cubic_span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tp {
namespace {

struct SpanCase {
    float p0, p1, s0, s1, length;
    float c[4];     // float variant
    int32_t ci[4];  // fixed-point variant
};

TEST(CubicSpan, SolvesTheWorkedSpansInBothVariants) {
    const SpanCase cases[] = {
        {0, 1, 0, 0, 1, {0, 0, 3, -2}, {0, 0, 3, -2}},                     // smoothstep
        {100, 200, 10, -5, 10, {100, 10, 1.5f, -0.15f}, {100, 10, 1, 0}},  // -0.15 truncates to 0
        {5, 35, 3, 3, 10, {5, 3, 0, 0}, {5, 3, 0, 0}},                     // straight line
        {0, -27, 0, 0, 10, {0, 0, -0.81f, 0.054f}, {0, 0, 0, 0}},          // negatives toward zero
        {0, -2700, 0, 0, 10, {0, 0, -81, 5.4f}, {0, 0, -81, 5}},
    };
    for (const SpanCase& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.p0 << " " << k.p1 << " " << k.s0 << " " << k.s1 << " " << k.length);
        float c[4];
        SolveCubicSpan(k.p0, k.p1, k.s0, k.s1, &c[0], &c[1], &c[2], &c[3], k.length);
        int32_t ci[4];
        SolveCubicSpanFixed(k.p0, k.p1, k.s0, k.s1, &ci[0], &ci[1], &ci[2], &ci[3], k.length);
        for (int i = 0; i < 4; ++i) {
            // The tolerance is relative with a floor: about 0.001 for a coefficient of 100, 1e-5
            // for one of 0.
            EXPECT_NEAR(c[i], k.c[i], 1e-5f * (1.0f + std::fabs(k.c[i]))) << "c" << i;
            EXPECT_EQ(ci[i], k.ci[i]) << "c" << i;
        }
    }
}

TEST(CubicSpan, FollowsTheFixedOrderOfOperations) {
    // Bits as the single-precision steps give them, not the closed form.
    const float p0 = 1.0e8f, p1 = 1.3e8f, s0 = 7.1e5f, s1 = -3.3e5f, L = 17.0f;
    const float L3 = L * L * L, L2 = L * L;
    const float A = (p1 - p0) - s0 * L;
    const float T = (L * 3.0f) * L, D = L * 2.0f, B = s1 - s0;
    // Equals -L^4, here 34 * 4913 - 867 * 289 = -83521, so a length of 0 would divide by zero.
    const float det = D * L3 - T * L2;
    const float c2 = (B * L3 - A * T) / det;
    // c3 is built from the rounded c2; solving for it separately could change the last bits, which
    // the exact comparison below checks.
    const float c3 = (A - L2 * c2) / L3;
    float c[4];
    SolveCubicSpan(p0, p1, s0, s1, &c[0], &c[1], &c[2], &c[3], L);
    EXPECT_EQ(c[2], c2);
    EXPECT_EQ(c[3], c3);
    int32_t ci[4];
    SolveCubicSpanFixed(p0, p1, s0, s1, &ci[0], &ci[1], &ci[2], &ci[3], L);
    // Here c2 is about 247301 and c3 about -10898, well inside int32, so the plain cast is
    // defined.
    EXPECT_EQ(ci[2], static_cast<int32_t>(c2));
    EXPECT_EQ(ci[3], static_cast<int32_t>(c3));
}

TEST(CubicSpan, ZeroLengthWritesOnlyTheFirstTwo) {
    // The 9s are sentinels: c[2] and c[3] must still hold them after the call.
    float c[4] = {9, 9, 9, 9};
    SolveCubicSpan(4, 8, 2, 1, &c[0], &c[1], &c[2], &c[3], 0.0f);
    EXPECT_EQ(c[0], 4);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(c[2], 9);
    EXPECT_EQ(c[3], 9);
    int32_t ci[4] = {9, 9, 9, 9};
    SolveCubicSpanFixed(4, 8, 2, 1, &ci[0], &ci[1], &ci[2], &ci[3], 0.0f);
    EXPECT_EQ(ci[0], 4);
    EXPECT_EQ(ci[1], 2);
    EXPECT_EQ(ci[2], 9);
    EXPECT_EQ(ci[3], 9);
}

TEST(CubicSpan, TruncationIsDefinedForEveryFloat) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in;
        int32_t out;
    } cases[] = {
        {-2.7f, -2},
        {2.7f, 2},
        {-0.15f, 0},
        {2147483520.0f, 2147483520},  // largest float below 2^31
        {-2147483648.0f, INT32_MIN},
        {2147483648.0f, INT32_MIN},
        {-3.0e9f, INT32_MIN},
        {inf, INT32_MIN},
        {-inf, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
    };
    for (const auto& k : cases) EXPECT_EQ(TruncateToInt32(k.in), k.out) << k.in;

    // A corner beyond the int32 range still gives defined coefficients.
    int32_t ci[4];
    // 3e9 and infinity do not fit in int32, so c0 and c1 both become INT32_MIN.
    SolveCubicSpanFixed(3.0e9f, -3.0e9f, inf, std::nanf(""), &ci[0], &ci[1], &ci[2], &ci[3], 5.0f);
    EXPECT_EQ(ci[0], INT32_MIN);
    EXPECT_EQ(ci[1], INT32_MIN);
}

}  // namespace
}  // namespace tp
