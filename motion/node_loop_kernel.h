// The vector node loop, included once per instruction set (see
// vector_math.h). The per-node arithmetic keeps the formulas' order, so it
// differs from the plain loop only in the sine, cosine and arctangent.
#pragma once

#include <cstring>

#include "motion/vector_math.h"
#include "motion/warp_nodes.h"

namespace tp::vec {
inline namespace TP_VEC_ISA {

// The terms of one batch of nodes that no frame changes, loaded from NodeTerms.
struct NodeBatch {
    FV x, y, r, theta, fineTheta;
    FV wave[4];
};

inline FV LoadLanes(const float* p) {
    FV v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void StoreLanes(float* p, FV v) {
    std::memcpy(p, &v, sizeof v);
}

// One batch of nodes. The seventeen sines and cosines per node form a few
// long chains (the swirls take three in a row); the steps below issue the
// independent ones side by side so that they overlap in the processor.
inline void EvaluateBatch(const FrameTerms& f, const float* w, const NodeBatch& n, FV* uOut,
                          FV* vOut) {
    const FV x = n.x;
    const FV y = n.y;
    const FV r = n.r;
    const FV theta = n.theta;
    // Radial's centre is pivotB with its components exchanged.
    const FV ex = 1.4f * x - f.qy;
    const FV ey = 1.4f * y - f.qx;
    const FV radialR = Sqrt(ex * ex + ey * ey);
    const FV radialTheta = Atan2(ex, ey);

    // The radius terms of the swirls and the first two waves.
    const FV swirlRadius = Sin(f.swirlRadiusTime + theta + f.phaseB);
    const FV fineRadius = Sin(f.fineRadiusTime + n.fineTheta + f.phaseC);
    const FV wave0 = Sin(f.waveRate[0] + n.wave[0] + f.phase[0]);
    const FV wave1 = Sin(f.waveRate[1] + n.wave[1] + f.phase[1]);

    // The angle terms of the swirls and the other two waves.
    const FV swirlR1 = r * (1.0f + 0.3f * swirlRadius);
    const FV fineR1 = r * (1.0f + 0.3f * fineRadius);
    const FV swirlAngle = Sin(f.swirlAngleTime + 4.2f * swirlR1 + f.phaseC);
    const FV fineAngle = Sin(f.fineAngleTime + 22.1f * fineR1 + f.phaseD);
    const FV wave2 = Sin(f.waveRate[2] + n.wave[2] + f.phase[2]);
    const FV wave3 = Sin(f.waveRate[3] + n.wave[3] + f.phase[3]);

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

// Fills what NodeTerms lacks: the positions and their polar form once, the
// waves' spatial phases whenever the seeds' frequencies differ from the ones
// they were taken with. The positions are the same for every target size,
// and change only with the x extent.
inline void RefreshNodeTerms(NodeTerms& t, const BehaviourSeeds& s, float xExtent) {
    static_assert(kGridNodes % kLanes == 0);
    if (!t.positionsReady || t.xExtent != xExtent) {
        t.xExtent = xExtent;
        for (int i = 0; i < kGridColumns; ++i) {
            for (int j = 0; j < kGridRows; ++j) {
                t.x[i * kGridRows + j] = NodePosition(i, 0, xExtent).x;
                t.y[i * kGridRows + j] = NodePosition(0, j).y;
            }
        }
        for (int n = 0; n < kGridNodes; n += kLanes) {
            const FV x = LoadLanes(&t.x[n]);
            const FV y = LoadLanes(&t.y[n]);
            const FV theta = Atan2(x, y);
            StoreLanes(&t.r[n], Sqrt(x * x + y * y));
            StoreLanes(&t.theta[n], theta);
            StoreLanes(&t.fineTheta[n], 20.4f * theta);
        }
        t.positionsReady = true;
        t.wavesReady = false;
    }
    if (t.wavesReady && std::memcmp(t.waveFreqX, s.waveFreqX, sizeof t.waveFreqX) == 0 &&
        std::memcmp(t.waveFreqY, s.waveFreqY, sizeof t.waveFreqY) == 0) {
        return;
    }
    std::memcpy(t.waveFreqX, s.waveFreqX, sizeof t.waveFreqX);
    std::memcpy(t.waveFreqY, s.waveFreqY, sizeof t.waveFreqY);
    const float* fx = t.waveFreqX;
    const float* fy = t.waveFreqY;
    for (int n = 0; n < kGridNodes; n += kLanes) {
        const FV x = LoadLanes(&t.x[n]);
        const FV y = LoadLanes(&t.y[n]);
        StoreLanes(&t.wave[0][n], 6.28f * (x * fx[0] + y * fy[0]));
        StoreLanes(&t.wave[1][n], 6.28f * (x * fx[1] - y * fy[1]));
        StoreLanes(&t.wave[2][n], 6.28f * (x * fx[2] - y * fy[2]));
        StoreLanes(&t.wave[3][n], 6.28f * (x * fx[3] + y * fy[3]));
    }
    t.wavesReady = true;
}

// Writes u and v of every node from terms filled by RefreshNodeTerms.
inline void EvaluateNodes(const FrameTerms& f, const float* w, const NodeTerms& t,
                          WarpNode* nodes) {
    for (int n = 0; n < kGridNodes; n += kLanes) {
        NodeBatch batch;
        batch.x = LoadLanes(&t.x[n]);
        batch.y = LoadLanes(&t.y[n]);
        batch.r = LoadLanes(&t.r[n]);
        batch.theta = LoadLanes(&t.theta[n]);
        batch.fineTheta = LoadLanes(&t.fineTheta[n]);
        for (int k = 0; k < 4; ++k) batch.wave[k] = LoadLanes(&t.wave[k][n]);
        FV u, v;
        EvaluateBatch(f, w, batch, &u, &v);
        for (int l = 0; l < kLanes; ++l) {
            nodes[n + l].u = u[l];
            nodes[n + l].v = v[l];
        }
    }
}

}  // namespace TP_VEC_ISA
}  // namespace tp::vec
