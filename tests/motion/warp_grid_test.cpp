// The warp field: node positions, the mode formulas against double-precision
// references, the per-frame scalars, the float bracket's place, the scaling,
// the derivative passes, and the three node loops against each other.
#include "motion/warp_grid.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>

#include "motion/float_mode.h"

namespace tp::test {
namespace {

// Builds warp grids through the production calls and compares nodes, per-frame scalars and
// single-point mappings with double-precision formulas or with another node loop. A test sets
// seeds, clock and tunables, then Build takes the frame's params in the caller's float mode,
// enters the bracket, fills the grid and leaves the bracket again. Everything passes through the
// shared motion state: Build leaves params and grid there, and Map reads the same params. So Build
// has to run after a change of clock or seeds and before Map, unless the test writes the params by
// hand.
class WarpGridTest : public ::testing::Test {
  protected:
    // Closes a bracket that a test left open, so the next test in this process starts in the
    // caller's float mode.
    void TearDown() override { RestoreFloatMode(); }

    // Distinct, non-zero seeds, so a swapped seed or sign shows.
    void SetSeeds() {
        BehaviourSeeds& s = motion.seeds;
        // Replaces the whole struct, so a seed changed in an earlier pass, as in
        // VectorLoopsFollowNewWaveSeeds, is gone before the arrays are filled.
        s = BehaviourSeeds{0.7f, 2.1f, 3.9f, 5.3f};
        const float rate[4] = {0.021f, -0.033f, 0.027f, -0.024f};
        const float fx[4] = {0.31f, -0.25f, 0.29f, 0.34f};
        const float fy[4] = {-0.27f, 0.33f, 0.24f, -0.30f};
        const float ph[4] = {1.1f, -4.2f, 2.6f, -0.4f};
        for (int k = 0; k < 4; ++k) {
            s.waveTimeRate[k] = rate[k];
            s.waveFreqX[k] = fx[k];
            s.waveFreqY[k] = fy[k];
            s.wavePhase[k] = ph[k];
        }
    }

    // One frame's grid, inside the float bracket as the frame takes it; the
    // bracket stays open until RestoreFloatMode.
    void BuildInBracket(NodeLoop loop) {
        motion.nodeLoop = loop;
        // Has to come before the bracket opens: the wave time, spin angle and wave divisor are
        // rounded in the caller's mode, which WaveTermsAreTakenBeforeTheBracket checks bit for
        // bit.
        TakeParamsInCallerFloatMode(motion, tunables);
        floatMode = EnterWarpFloatMode();
        BuildWarpGrid(motion, tunables, targetWidth, targetHeight);
    }
    void Build(NodeLoop loop) {
        BuildInBracket(loop);
        RestoreFloatMode();
    }
    void RestoreFloatMode() {
        if (floatMode.changed) LeaveWarpFloatMode(floatMode);
        // Makes a second call do nothing, since TearDown calls this again after each Build has
        // already closed its bracket.
        floatMode.changed = false;
    }

    Point2 Map(MotionMode mode, float x, float y) const {
        return MapPoint(motion, tunables, mode, x, y);
    }
    const WarpNode& Node(int i, int j) const { return motion.grid.node[i][j]; }

    MotionState motion;
    Tunables tunables;
    int32_t targetWidth = 256;
    int32_t targetHeight = 256;
    FloatMode floatMode{};
};

TEST_F(WarpGridTest, NodePositions) {
    struct Case {
        int i, j;
        float x, y;
    };
    // An even index gives i / 34 - 0.5, times 1.333 across, and the negative of j / 26 - 0.5 down.
    // An odd index is a probe: the even node before it, moved on by 0.05. So 17 gives 16 / 34 -
    // 0.45, and the last probes lie past the edge, at 1.333 * 0.55 = 0.73315 and -0.55.
    const Case cases[] = {
        {0, 0, -0.6665f, 0.5f},     {34, 26, 0.6665f, -0.5f},
        {35, 27, 0.73315f, -0.55f}, {1, 0, 1.333f * -0.45f, 0.5f},
        {0, 1, -0.6665f, 0.45f},    {17, 13, 1.333f * (16.0f / 34 - 0.45f), -(12.0f / 26 - 0.45f)},
    };
    for (const Case& c : cases) {
        const Point2 p = NodePosition(c.i, c.j);
        EXPECT_NEAR(p.x, c.x, 1e-6f) << c.i << "," << c.j;
        EXPECT_NEAR(p.y, c.y, 1e-6f) << c.i << "," << c.j;
    }
}

// The per-frame scalars in double precision, straight from the formulas.
struct Params {
    double zoomPulse, rippleFreq[4], pax, pay, angleA, pbx, pby, angleB;
};

Params ReferenceParams(double t, const BehaviourSeeds& s) {
    const double a = s.phaseA, b = s.phaseB, c = s.phaseC, d = s.phaseD;
    Params p;
    const double e = (1 + 0.5 * std::sin(0.892 * t)) + 0.5 * std::sin(0.624 * t);
    // The exponent e lies between 0 and 2, so the pulse lies between 1 and 1 + 1.15 * 3 = 4.45; at
    // t = 0, e is 1 and the pulse 2.15.
    p.zoomPulse = 1 + 1.15 * (std::pow(2.0, e) - 1);
    // The phase pairs follow no regular order (c d, a a, b c, d b), so they can't be folded into a
    // loop over k. Each frequency stays between 2 and 6.
    p.rippleFreq[0] = 4 + std::sin(0.517 * t + c) + std::sin(0.976 * t + d);
    p.rippleFreq[1] = 4 + std::sin(0.654 * t + a) + std::sin(1.044 * t + a);
    p.rippleFreq[2] = 4 + std::sin(0.517 * t + b) + std::sin(0.976 * t + c);
    p.rippleFreq[3] = 4 + std::sin(0.654 * t + d) + std::sin(1.044 * t + b);
    // From here the phase is added to the time before the rate multiplies both, while the ripple
    // terms above add it afterwards. At t = 0 with phaseA = 0.7 the first sine takes 0.217 * 0.7 =
    // 0.152, not 0.7, so mixing up the two shapes shows even there.
    p.pax = 0.3 * std::sin(0.217 * (t + a)) + 0.2 * std::sin(0.185 * (t + b));
    p.pay = 0.3 * std::cos(0.249 * (t + c)) + 0.2 * std::cos(0.153 * (t + d));
    p.angleA = 3.3 * std::cos(0.129 * (t + b)) + 2.2 * std::cos(0.1039 * (t + c));
    p.pbx = 0.2 * std::sin(0.207 * (t + b)) + 0.2 * std::sin(0.145 * (t + d));
    p.pby = 0.2 * std::cos(0.219 * (t + a)) + 0.2 * std::cos(0.163 * (t + c));
    p.angleB = 0.61 * std::cos(0.123 * (t + d)) + 0.43 * std::cos(0.1009 * (t + a));
    return p;
}

TEST_F(WarpGridTest, FrameParamsTakeBothArgumentShapes) {
    SetSeeds();
    for (float t : {0.0f, 3.5f, 41.25f}) {
        motion.clock.animationTime = t;
        Build(NodeLoopReference);
        const WarpFrameParams& p = motion.params;
        const Params r = ReferenceParams(t, motion.seeds);
        EXPECT_NEAR(p.waveTime, 22.5 * t, 1e-5);
        // The divisor stays between 0.35 and 0.55, so the Wave formula can divide by it without a
        // check for zero.
        EXPECT_NEAR(p.waveDivisor, 0.45 + 0.1 * std::sin(0.01 * 22.5 * t), 1e-6);
        // 0.05 is the default rotationRate, which this test leaves alone; a new default has to be
        // entered here too.
        EXPECT_NEAR(p.spinAngle, t * 0.05 * 6.28, 1e-5);
        EXPECT_NEAR(p.zoomPulse, r.zoomPulse, 1e-5);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(p.rippleFreq[k], r.rippleFreq[k], 1e-5) << k;
        EXPECT_NEAR(p.pivotA.x, r.pax, 1e-6);
        EXPECT_NEAR(p.pivotA.y, r.pay, 1e-6);
        EXPECT_NEAR(p.pivotAngleA, r.angleA, 1e-5);
        EXPECT_NEAR(p.pivotB.x, r.pbx, 1e-6);
        EXPECT_NEAR(p.pivotB.y, r.pby, 1e-6);
        EXPECT_NEAR(p.pivotAngleB, r.angleB, 1e-5);
    }
}

// One mode's mapping in double precision, with this frame's params.
struct Mapped {
    double x, y;
};

// Takes the params from the last Build rather than from ReferenceParams, so a mismatch here points
// at the mode's formula and not at the frame scalars. The clock must still be the one that Build
// saw.
Mapped ReferenceMode(const MotionState& motion, const Tunables& tunables, MotionMode mode, double x,
                     double y) {
    const double t = motion.clock.animationTime;
    const BehaviourSeeds& s = motion.seeds;
    const WarpFrameParams& p = motion.params;
    const double A = tunables.waveAmplitude;
    switch (mode) {
        case MotionMode::Wave: {
            const double wt = p.waveTime;
            const float* r = s.waveTimeRate;
            const float* fx = s.waveFreqX;
            const float* fy = s.waveFreqY;
            const float* ph = s.wavePhase;
            // Terms 0 and 2 shift x, terms 1 and 3 shift y. The y frequency is added in terms 0
            // and 3 and subtracted in 1 and 2. The shares 0.65 and 0.35 add up to 1, so neither
            // axis moves by more than the amplitude before the division.
            double wx = x +
                        0.65 * A * std::sin(wt * r[0] + 6.28 * (x * fx[0] + y * fy[0]) + ph[0]) +
                        0.35 * A * std::sin(wt * r[2] + 6.28 * (x * fx[2] - y * fy[2]) + ph[2]);
            double wy = y +
                        0.65 * A * std::sin(wt * r[1] + 6.28 * (x * fx[1] - y * fy[1]) + ph[1]) +
                        0.35 * A * std::sin(wt * r[3] + 6.28 * (x * fx[3] + y * fy[3]) + ph[3]);
            wx /= p.waveDivisor;
            wy /= p.waveDivisor;
            const double a = p.spinAngle;
            // The drift is added after the division and the rotation, so neither affects it; at
            // wave time 0 it is (0, 2).
            return {std::cos(a) * wx - std::sin(a) * wy + 2 * std::sin(0.00613 * wt),
                    std::sin(a) * wx + std::cos(a) * wy + 2 * std::cos(0.0138 * wt)};
        }
        case MotionMode::Swirl:
        case MotionMode::FineSwirl: {
            const double r = std::hypot(x, y);
            // The arguments are x, y and not the usual y, x, so the angle runs from the y axis: r
            // * cos(th) gives back y and r * sin(th) gives x. For (0.3, 0.2), r is 0.361 and th
            // 0.983, and r * cos(th) is 0.2.
            const double th = std::atan2(x, y);
            if (mode == MotionMode::Swirl) {
                const double r1 = r * (1 + 0.3 * std::sin(0.53 * t + th + s.phaseB));
                // The angle is bent by the already modulated radius r1, so the radius has to be
                // computed first.
                const double th1 = th + 0.9 * std::sin(0.45 * t + 4.2 * r1 + s.phaseC);
                return {1.7 * r1 * std::cos(th1), 1.7 * r1 * std::sin(th1)};
            }
            // Here phaseC drives the radius and phaseD the angle, where Swirl uses phaseB and
            // phaseC, and the result is not scaled by 1.7.
            const double r1 = r * (1 + 0.3 * std::sin(1.59 * t + 20.4 * th + s.phaseC));
            const double th1 = th + 1.8 * std::sin(1.35 * t + 22.1 * r1 + s.phaseD);
            return {r1 * std::cos(th1), r1 * std::sin(th1)};
        }
        case MotionMode::PivotSpin: {
            const double px = p.pivotA.x, py = p.pivotA.y, a = p.pivotAngleA;
            // The pivot is subtracted after the scaling, so the point that stays on the pivot is
            // the one with 1.6 * x = px, not x = px.
            const double ax = 1.6 * x - px, ay = 1.6 * y - py;
            return {ax * std::cos(a) - ay * std::sin(a) + px,
                    ax * std::sin(a) + ay * std::cos(a) + py};
        }
        case MotionMode::PivotZoom: {
            const double px = p.pivotA.x, py = p.pivotA.y, qx = p.pivotB.x, qy = p.pivotB.y;
            // Zooms about pivotB first, then turns about pivotA. At x = qx the pulse drops out and
            // only the turn is left.
            const double bx = (x - qx) * p.zoomPulse + qx - px;
            const double by = (y - qy) * p.zoomPulse + qy - py;
            const double b = p.pivotAngleB;
            return {bx * std::cos(b) - by * std::sin(b) + px,
                    bx * std::sin(b) + by * std::cos(b) + py};
        }
        case MotionMode::Ripple: {
            const float* f = p.rippleFreq;
            const double sx = 1.4 * x, sy = 1.4 * y;
            // The two sine shifts add up to at most 0.054 per axis, and the cosine pair for y has
            // the same bound. Without them the mapping is a plain scale of 1.4 * 1.25 = 1.75.
            const double mx =
                sx + 0.03 * std::sin((f[0] + 2) * sx + (f[1] + 2) * sy + s.phaseD + 1.13 * t + 3) +
                0.024 * std::sin(-0.1 * f[1] * sx + 0.9 * f[3] * sy + s.phaseC + 0.53 * t - 3);
            const double my =
                sy + 0.03 * std::cos((f[2] + 2) * sx - (f[3] + 2) * sy + s.phaseB + 1.03 * t - 7) +
                0.024 * std::cos(0.9 * f[0] * sx - 0.1 * f[2] * sy + s.phaseA + 0.58 * t + 2);
            return {1.25 * mx, 1.25 * my};
        }
        case MotionMode::Radial: {
            const double qx = p.pivotB.x, qy = p.pivotB.y;
            const double ex = 1.4 * x - qy, ey = 1.4 * y - qx;
            const double r = std::hypot(ex, ey);
            const double th = std::atan2(ex, ey);
            return {3 * std::sin(0.133 * t + s.phaseA) + r + qy,
                    0.05 * r * std::cos(0.079 * t + th + s.phaseD) + qx};
        }
    }
    // A mode added without a case above would be compared with (0, 0).
    return {0, 0};
}

TEST_F(WarpGridTest, EveryModeFollowsItsFormula) {
    SetSeeds();
    // A negative rate turns the Wave mode the other way, so a lost sign in the spin angle shows at
    // the non-zero times.
    tunables.rotationRate = -0.05f;
    // The first point is node (0, 0) and the last the outermost probe (35, 27), so the formulas
    // are also checked at the grid's extremes.
    const Point2 points[] = {{-0.6665f, 0.5f}, {0.31f, -0.17f}, {0.05f, 0.42f}, {0.73315f, -0.55f}};
    for (float t : {0.0f, 7.25f, 63.5f}) {
        motion.clock.animationTime = t;
        Build(NodeLoopReference);  // the frame's params
        for (int k = 0; k < kModeCount; ++k) {
            const auto mode = static_cast<MotionMode>(k);
            for (const Point2& at : points) {
                const Point2 got = Map(mode, at.x, at.y);
                const Mapped want = ReferenceMode(motion, tunables, mode, at.x, at.y);
                // Single-precision sums lose digits as T grows, and FineSwirl
                // multiplies its angle by 20.4 and its radius by 22.1.
                const double tolerance =
                    (mode == MotionMode::FineSwirl ? 2e-5 : 5e-6) * (1 + t / 8);
                // At t = 63.5 the factor is 8.94, which allows about 4.5e-5, or 1.8e-4 for
                // FineSwirl.
                EXPECT_NEAR(got.x, want.x, tolerance)
                    << "mode " << k << " t " << t << " at " << at.x;
                EXPECT_NEAR(got.y, want.y, tolerance)
                    << "mode " << k << " t " << t << " at " << at.x;
            }
        }
    }
}

TEST_F(WarpGridTest, SwirlsExchangeTheAxesWhenTheirModulationVanishes) {
    // Phases chosen so that both sine terms of the point are zero at T = 0.
    const float x = 0.3f, y = 0.2f;
    const float r = std::sqrt(x * x + y * y);
    const float theta = std::atan2(x, y);
    BehaviourSeeds& s = motion.seeds;

    // Cancels theta in the radius term, so r1 equals r; only then does -4.2 * r cancel the angle
    // term, which uses r1. With both sines at zero, the point comes back as (y, x) times 1.7.
    s.phaseB = -theta;
    s.phaseC = -4.2f * r;
    const Point2 swirl = Map(MotionMode::Swirl, x, y);
    EXPECT_NEAR(swirl.x, 1.7f * y, 1e-6f);
    EXPECT_NEAR(swirl.y, 1.7f * x, 1e-6f);

    // FineSwirl takes phaseC for its radius, so this overwrites the value Swirl needed; the Swirl
    // result has to be taken before.
    s.phaseC = -20.4f * theta;
    s.phaseD = -22.1f * r;
    const Point2 fine = Map(MotionMode::FineSwirl, x, y);
    EXPECT_NEAR(fine.x, y, 1e-6f);
    EXPECT_NEAR(fine.y, x, 1e-6f);
}

TEST_F(WarpGridTest, RadialCentreIsPivotBWithItsComponentsExchanged) {
    // Set by hand and without a Build, which would compute pivotB afresh from the clock and seeds.
    motion.params.pivotB = {0.15f, -0.1f};
    motion.seeds.phaseD = 1.0f;
    const float x = 0.2f, y = 0.3f;
    // Centre (qy, qx) = (-0.1, 0.15): e = (0.28 + 0.1, 0.42 - 0.15).
    const float ex = 0.38f, ey = 0.27f;
    const float r = std::sqrt(ex * ex + ey * ey);
    const Point2 m = Map(MotionMode::Radial, x, y);
    // With the time and phaseA at zero the sine term vanishes, leaving r plus the pivot's y:
    // 0.4663 - 0.1 = 0.3663.
    EXPECT_NEAR(m.x, r - 0.1f, 1e-6f);
    EXPECT_NEAR(m.y, 0.05f * r * std::cos(std::atan2(ex, ey) + 1.0f) + 0.15f, 1e-6f);
}

TEST_F(WarpGridTest, WaveTermsAreTakenBeforeTheBracket) {
    // Under upward rounding, the three values taken before the bracket round
    // upward and everything after rounds to nearest.
    motion.clock.animationTime = 1.3f;
    tunables.rotationRate = 0.0517f;
    // Volatile forces the products to be computed at run time, once in each rounding mode;
    // constants could be folded or the first product reused.
    volatile float t = 1.3f;
    volatile float rate = 0.0517f;
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    const float waveUp = 22.5f * t;
    // Multiplied from left to right in float, since the result is compared exactly and another
    // grouping may round differently.
    const float spinUp = t * rate * 6.28f;
    const float divisorUp = 0.45f + 0.1f * std::sin(0.01f * waveUp);
    BuildInBracket(NodeLoopReference);
    // RestoreFloatMode clears the changed flag, so a copy is kept for the check below.
    const FloatMode saved = floatMode;
    const int inside = std::fegetround();
    RestoreFloatMode();
    const int after = std::fegetround();
    // Back to nearest before the first assertion: a failing ASSERT returns at once, and TearDown
    // would not undo the upward rounding set by this test.
    std::fesetround(FE_TONEAREST);
    const float waveNear = 22.5f * t;
    const float spinNear = t * rate * 6.28f;
    ASSERT_NE(waveUp, waveNear) << "pick a T whose product rounds differently";
    ASSERT_NE(spinUp, spinNear);

    const WarpFrameParams& p = motion.params;
    EXPECT_EQ(p.waveTime, waveUp);
    EXPECT_EQ(p.spinAngle, spinUp);
    EXPECT_EQ(p.waveDivisor, divisorUp);
    EXPECT_TRUE(saved.changed);
    EXPECT_EQ(inside, FE_TONEAREST) << "the grid is built inside the bracket";
    EXPECT_EQ(after, FE_UPWARD);
}

TEST_F(WarpGridTest, DerivativesAreProbeDifferencesAndTheRestStaysZero) {
    SetSeeds();
    motion.clock.animationTime = 12.0f;
    targetWidth = 320;
    targetHeight = 200;
    // Every float in the grid becomes about 3.4e38, so a derivative that the build fails to reset
    // cannot pass for zero.
    std::memset(&motion.grid, 0x7F, sizeof motion.grid);  // last frame's leftovers
    Build(NodeLoopFor(BestSimdPath()));
    // The probe offset of 0.05 in target pixels: 16 across and 10 down. The unequal sides reveal a
    // swapped width and height.
    const float dx = 320 * 0.05f, dy = 200 * 0.05f;
    for (int i = 0; i < kGridColumns; ++i) {
        for (int j = 0; j < kGridRows; ++j) {
            const WarpNode& n = Node(i, j);
            const bool evenI = i % 2 == 0, evenJ = j % 2 == 0;
            if (!evenI) {
                for (float f : {n.uDx, n.vDx, n.uDy, n.vDy, n.uDxDy, n.vDxDy}) EXPECT_EQ(f, 0.0f);
                continue;
            }
            EXPECT_FLOAT_EQ(n.uDx * dx, Node(i + 1, j).u - n.u) << i << "," << j;
            EXPECT_FLOAT_EQ(n.vDx * dx, Node(i + 1, j).v - n.v) << i << "," << j;
            // A probe row in an even column still has its x derivatives, because the mixed
            // derivative of the row above is the difference between the two.
            if (!evenJ) {
                for (float f : {n.uDy, n.vDy, n.uDxDy, n.vDxDy}) EXPECT_EQ(f, 0.0f);
                continue;
            }
            const WarpNode& below = Node(i, j + 1);
            EXPECT_FLOAT_EQ(n.uDy * dy, below.u - n.u) << i << "," << j;
            EXPECT_FLOAT_EQ(n.vDy * dy, below.v - n.v) << i << "," << j;
            // Subtracting two nearly equal derivatives cancels leading digits, so the slack
            // follows the size of the derivative itself.
            EXPECT_NEAR(n.uDxDy * dy, below.uDx - n.uDx, 1e-3f * std::fabs(n.uDx) + 1.0f);
            EXPECT_NEAR(n.vDxDy * dy, below.vDx - n.vDx, 1e-3f * std::fabs(n.vDx) + 1.0f);
        }
    }
}

TEST_F(WarpGridTest, ScaleFollowsWarpScaleAndZoomLevel) {
    SetSeeds();
    motion.clock.animationTime = 5.0f;
    Build(NodeLoopReference);
    // Warp-space u and v of node (4, 6), from the defaults' scale 1/1.8.
    const double half = 268435456.0;
    // Undoes the storage format: a coordinate is scaled, multiplied by 2^29 and offset by 2^28, so
    // warp-space zero is stored as half.
    const double u = (Node(4, 6).u / 536870912.0 - 0.5) * 1.8;
    const double v = (Node(4, 6).v / 536870912.0 - 0.5) * 1.8;
    struct Case {
        int zoomLevel;
        float warpScale;
        double scale;
    };
    // The scale is 1 / (1.8 * warpScale) times a zoom factor: 4 at level 0, 1 at level 10 and 1/4
    // at level 20, where 1 / 1.8 / 4 = 1 / 7.2.
    const Case cases[] = {
        {10, 1.0f, 1 / 1.8}, {0, 1.0f, 4 / 1.8}, {20, 1.0f, 1 / 7.2}, {10, 2.0f, 1 / 3.6}};
    for (const Case& c : cases) {
        tunables.zoomLevel = c.zoomLevel;
        tunables.warpScale = c.warpScale;
        Build(NodeLoopReference);
        EXPECT_NEAR(Node(4, 6).u, (u * c.scale) * 536870912.0 + half, 1e-5 * half) << c.zoomLevel;
        EXPECT_NEAR(Node(4, 6).v, (v * c.scale) * 536870912.0 + half, 1e-5 * half) << c.zoomLevel;
    }
}

TEST_F(WarpGridTest, VectorPathsMatchThePlainOne) {
    SetSeeds();
    for (float t : {0.0f, 2.5f, 137.25f, 1800.0f, 20000.0f}) {
        motion.clock.animationTime = t;
        Build(NodeLoopReference);
        const WarpGrid plain = motion.grid;
        Build(NodeLoopFourLanes);
        const WarpGrid baseline = motion.grid;
        // Every instruction set rounds the same operations alike.
        for (SimdPath path : kSimdPaths) {
            if (!SimdPathAvailable(path)) continue;
            Build(NodeLoopFor(path));
            // Compares bits, so even 0 against -0 counts as a difference.
            EXPECT_EQ(std::memcmp(&baseline, &motion.grid, sizeof baseline), 0)
                << t << " " << SimdPathName(path);
        }
        // The plain path's libm differs by an ulp here and there, which long
        // single-precision sums can magnify; a texel is 2^21 units.
        double worst = 0.0;
        for (int i = 0; i < kGridColumns; ++i) {
            for (int j = 0; j < kGridRows; ++j) {
                worst = std::fmax(worst, std::fabs(plain.node[i][j].u - baseline.node[i][j].u));
                worst = std::fmax(worst, std::fabs(plain.node[i][j].v - baseline.node[i][j].v));
            }
        }
        // 8192 is 2^13, and 2^13 / 2^21 is 1/256 of a texel.
        EXPECT_LT(worst, 8192.0) << "t " << t;  // one step of the warper's texel fraction
    }
}

// The vector loops keep node terms from frame to frame; a change of any wave
// frequency in the seeds must reach them as it reaches a fresh state.
TEST_F(WarpGridTest, VectorLoopsFollowNewWaveSeeds) {
    motion.clock.animationTime = 137.25f;
    for (SimdPath path : kSimdPaths) {
        if (!SimdPathAvailable(path)) continue;
        for (bool changeX : {true, false}) {
            // Undoes the sign flip of the pass before, so each pass changes just one frequency.
            SetSeeds();
            Build(NodeLoopFor(path));
            float& seed = changeX ? motion.seeds.waveFreqX[0] : motion.seeds.waveFreqY[3];
            // Only the sign changes, so a check for new seeds that looked at magnitudes would miss
            // it.
            seed = -seed;
            Build(NodeLoopFor(path));
            const WarpGrid kept = motion.grid;
            // Drops the kept terms, so the next Build has to compute them from the current seeds
            // and gives the result to match.
            motion.nodeTerms = NodeTerms{};
            Build(NodeLoopFor(path));
            EXPECT_EQ(std::memcmp(&kept, &motion.grid, sizeof kept), 0)
                << SimdPathName(path) << " " << changeX;
        }
    }
}

}  // namespace
}  // namespace tp::test
