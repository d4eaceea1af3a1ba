// The vector node loop, included once per instruction set (see
// vector_math.h). The per-node arithmetic keeps the formulas' order, so it
// differs from the plain loop only in the sine, cosine and arctangent.
#pragma once

#include <cstring>

#include "motion/vector_math.h"
#include "motion/warp_nodes.h"

namespace tp::vec {
inline namespace TP_VEC_ISA {

// One batch of nodes. The seventeen sines and cosines per node form a few
// long chains (the swirls take three in a row); the steps below issue the
// independent ones side by side so that they overlap in the processor.
inline void EvaluateBatch(const FrameTerms& f, const float* w, FV x, FV y, FV* uOut, FV* vOut) {
    // The angles: Swirl and FineSwirl share theirs; Radial's centre is pivotB
    // with its components exchanged.
    const FV r = Sqrt(x * x + y * y);
    const FV theta = Atan2(x, y);
    const FV ex = 1.4f * x - f.qy;
    const FV ey = 1.4f * y - f.qx;
    const FV radialR = Sqrt(ex * ex + ey * ey);
    const FV radialTheta = Atan2(ex, ey);

    // The radius terms of the swirls and the first two waves.
    const FV swirlRadius = Sin(f.swirlRadiusTime + theta + f.phaseB);
    const FV fineRadius = Sin(f.fineRadiusTime + 20.4f * theta + f.phaseC);
    const FV wave0 = Sin(f.waveRate[0] + 6.28f * (x * f.freqX[0] + y * f.freqY[0]) + f.phase[0]);
    const FV wave1 = Sin(f.waveRate[1] + 6.28f * (x * f.freqX[1] - y * f.freqY[1]) + f.phase[1]);

    // The angle terms of the swirls and the other two waves.
    const FV swirlR1 = r * (1.0f + 0.3f * swirlRadius);
    const FV fineR1 = r * (1.0f + 0.3f * fineRadius);
    const FV swirlAngle = Sin(f.swirlAngleTime + 4.2f * swirlR1 + f.phaseC);
    const FV fineAngle = Sin(f.fineAngleTime + 22.1f * fineR1 + f.phaseD);
    const FV wave2 = Sin(f.waveRate[2] + 6.28f * (x * f.freqX[2] - y * f.freqY[2]) + f.phase[2]);
    const FV wave3 = Sin(f.waveRate[3] + 6.28f * (x * f.freqX[3] + y * f.freqY[3]) + f.phase[3]);

    // The turns of the swirls and the ripples.
    const SinCosV swirlTurn = SinCos(theta + 0.9f * swirlAngle);
    const SinCosV fineTurn = SinCos(theta + 1.8f * fineAngle);
    const FV sx = 1.4f * x;
    const FV sy = 1.4f * y;
    const FV ripple0 = Sin(f.f0Plus2 * sx + f.f1Plus2 * sy + f.phaseD + f.rippleTime1 + 3.0f);
    const FV ripple1 =
        Sin(f.f1MinusTenth * sx + f.f3NineTenths * sy + f.phaseC + f.rippleTime2 - 3.0f);
    const FV ripple2 = Cos(f.f2Plus2 * sx - f.f3Plus2 * sy + f.phaseB + f.rippleTime3 - 7.0f);
    const FV ripple3 = Cos(f.f0NineTenths * sx - f.f2Tenth * sy + f.phaseA + f.rippleTime4 + 2.0f);
    const FV radialWave = Cos(f.radialTime + radialTheta + f.phaseD);

    FV mx[kModeCount];
    FV my[kModeCount];
    {  // Wave
        FV wx = x;
        FV wy = y;
        wx = wx + f.amplitude65 * wave0;
        wy = wy + f.amplitude65 * wave1;
        wx = wx + f.amplitude35 * wave2;
        wy = wy + f.amplitude35 * wave3;
        wx = wx / f.divisor;
        wy = wy / f.divisor;
        mx[0] = (f.spinCos * wx - f.spinSin * wy) + f.driftX;
        my[0] = (f.spinSin * wx + f.spinCos * wy) + f.driftY;
    }
    mx[1] = 1.7f * swirlR1 * swirlTurn.cos;
    my[1] = 1.7f * swirlR1 * swirlTurn.sin;
    mx[2] = fineR1 * fineTurn.cos;
    my[2] = fineR1 * fineTurn.sin;
    {  // PivotSpin
        const FV ax = 1.6f * x - f.px;
        const FV ay = 1.6f * y - f.py;
        mx[3] = ax * f.cosA - ay * f.sinA + f.px;
        my[3] = ax * f.sinA + ay * f.cosA + f.py;
    }
    {  // PivotZoom
        const FV bx = (x - f.qx) * f.zoom + f.qx - f.px;
        const FV by = (y - f.qy) * f.zoom + f.qy - f.py;
        mx[4] = bx * f.cosB - by * f.sinB + f.px;
        my[4] = bx * f.sinB + by * f.cosB + f.py;
    }
    mx[5] = 1.25f * (sx + 0.03f * ripple0 + 0.024f * ripple1);
    my[5] = 1.25f * (sy + 0.03f * ripple2 + 0.024f * ripple3);
    mx[6] = f.radialX + radialR + f.qy;
    my[6] = 0.05f * radialR * radialWave + f.qx;

    FV u = Splat(0.0f);
    FV v = Splat(0.0f);
    for (int k = 0; k < kModeCount; ++k) {
        u = u + mx[k] * w[k];
        v = v + my[k] * w[k];
    }
    *uOut = u;
    *vOut = v;
}

inline void EvaluateNodes(const FrameTerms& f, const float* w, const NodeBatch& batch) {
    static_assert(kGridNodes % kLanes == 0);
    for (int n = 0; n < kGridNodes; n += kLanes) {
        FV x, y, u, v;
        std::memcpy(&x, &batch.x[n], sizeof x);
        std::memcpy(&y, &batch.y[n], sizeof y);
        EvaluateBatch(f, w, x, y, &u, &v);
        for (int l = 0; l < kLanes; ++l) {
            batch.nodes[n + l].u = u[l];
            batch.nodes[n + l].v = v[l];
        }
    }
}

}  // namespace TP_VEC_ISA
}  // namespace tp::vec
