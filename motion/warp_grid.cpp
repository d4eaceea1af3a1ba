// The warp field: per-frame scalars, the seven mode formulas, the final
// scaling into fixed-point image units and the finite-difference derivatives.
#include "motion/warp_grid.h"

#include <cstring>

#include "motion/single_math.h"
#include "motion/warp_nodes.h"

namespace tp {

namespace {

// Everything of WarpFrameParams but the three values taken before the
// float mode is entered.
void ComputeRemainingParams(float t, const BehaviourSeeds& s, WarpFrameParams* p) {
    const float e = (1.0f + 0.5f * SinF(0.892f * t)) + 0.5f * SinF(0.624f * t);
    p->zoomPulse = 1.0f + 1.15f * (PowF(2.0f, e) - 1.0f);
    // Ripple frequencies: rate * T + phase.
    p->rippleFreq[0] = 4.0f + SinF(0.517f * t + s.phaseC) + SinF(0.976f * t + s.phaseD);
    p->rippleFreq[1] = 4.0f + SinF(0.654f * t + s.phaseA) + SinF(1.044f * t + s.phaseA);
    p->rippleFreq[2] = 4.0f + SinF(0.517f * t + s.phaseB) + SinF(0.976f * t + s.phaseC);
    p->rippleFreq[3] = 4.0f + SinF(0.654f * t + s.phaseD) + SinF(1.044f * t + s.phaseB);
    // Pivots: rate * (T + phase).
    p->pivotA.x = 0.3f * SinF(0.217f * (t + s.phaseA)) + 0.2f * SinF(0.185f * (t + s.phaseB));
    p->pivotA.y = 0.3f * CosF(0.249f * (t + s.phaseC)) + 0.2f * CosF(0.153f * (t + s.phaseD));
    p->pivotAngleA = 3.3f * CosF(0.129f * (t + s.phaseB)) + 2.2f * CosF(0.1039f * (t + s.phaseC));
    p->pivotB.x = 0.2f * SinF(0.207f * (t + s.phaseB)) + 0.2f * SinF(0.145f * (t + s.phaseD));
    p->pivotB.y = 0.2f * CosF(0.219f * (t + s.phaseA)) + 0.2f * CosF(0.163f * (t + s.phaseC));
    p->pivotAngleB = 0.61f * CosF(0.123f * (t + s.phaseD)) + 0.43f * CosF(0.1009f * (t + s.phaseA));
}

Point2 MapWave(const MotionState& motion, float a, float x, float y) {
    const BehaviourSeeds& s = motion.seeds;
    const WarpFrameParams& p = motion.params;
    const float* r = s.waveTimeRate;
    const float* fx = s.waveFreqX;
    const float* fy = s.waveFreqY;
    const float* ph = s.wavePhase;
    float wx = x;
    float wy = y;
    wx = wx + 0.65f * a * SinF(p.waveTime * r[0] + 6.28f * (x * fx[0] + y * fy[0]) + ph[0]);
    wy = wy + 0.65f * a * SinF(p.waveTime * r[1] + 6.28f * (x * fx[1] - y * fy[1]) + ph[1]);
    wx = wx + 0.35f * a * SinF(p.waveTime * r[2] + 6.28f * (x * fx[2] - y * fy[2]) + ph[2]);
    wy = wy + 0.35f * a * SinF(p.waveTime * r[3] + 6.28f * (x * fx[3] + y * fy[3]) + ph[3]);
    wx = wx / p.waveDivisor;
    wy = wy / p.waveDivisor;
    const float turnedX = CosF(p.spinAngle) * wx - SinF(p.spinAngle) * wy;
    const float turnedY = SinF(p.spinAngle) * wx + CosF(p.spinAngle) * wy;
    return {turnedX + 2.0f * SinF(0.00613f * p.waveTime),
            turnedY + 2.0f * CosF(0.0138f * p.waveTime)};
}

Point2 MapSwirl(const BehaviourSeeds& s, float x, float y, float t) {
    const float r = SqrtF(x * x + y * y);
    const float theta = Atan2F(x, y);  // x first: the mode exchanges the axes
    const float r1 = r * (1.0f + 0.3f * SinF(0.53f * t + theta + s.phaseB));
    const float theta1 = theta + 0.9f * SinF(0.45f * t + 4.2f * r1 + s.phaseC);
    return {1.7f * r1 * CosF(theta1), 1.7f * r1 * SinF(theta1)};
}

Point2 MapFineSwirl(const BehaviourSeeds& s, float x, float y, float t) {
    const float r = SqrtF(x * x + y * y);
    const float theta = Atan2F(x, y);
    const float r1 = r * (1.0f + 0.3f * SinF(1.59f * t + 20.4f * theta + s.phaseC));
    const float theta1 = theta + 1.8f * SinF(1.35f * t + 22.1f * r1 + s.phaseD);
    return {r1 * CosF(theta1), r1 * SinF(theta1)};
}

Point2 MapPivotSpin(const WarpFrameParams& p, float x, float y) {
    const float px = p.pivotA.x;
    const float py = p.pivotA.y;
    const float ax = 1.6f * x - px;
    const float ay = 1.6f * y - py;
    return {ax * CosF(p.pivotAngleA) - ay * SinF(p.pivotAngleA) + px,
            ax * SinF(p.pivotAngleA) + ay * CosF(p.pivotAngleA) + py};
}

Point2 MapPivotZoom(const WarpFrameParams& p, float x, float y) {
    const float px = p.pivotA.x;
    const float py = p.pivotA.y;
    const float qx = p.pivotB.x;
    const float qy = p.pivotB.y;
    const float z = p.zoomPulse;
    // Enlarged about pivotB, then turned about pivotA.
    const float bx = (x - qx) * z + qx - px;
    const float by = (y - qy) * z + qy - py;
    return {bx * CosF(p.pivotAngleB) - by * SinF(p.pivotAngleB) + px,
            bx * SinF(p.pivotAngleB) + by * CosF(p.pivotAngleB) + py};
}

Point2 MapRipple(const BehaviourSeeds& s, const WarpFrameParams& p, float x, float y, float t) {
    const float* f = p.rippleFreq;
    const float sx = 1.4f * x;
    const float sy = 1.4f * y;
    const float mx =
        sx + 0.03f * SinF((f[0] + 2.0f) * sx + (f[1] + 2.0f) * sy + s.phaseD + 1.13f * t + 3.0f) +
        0.024f * SinF(-0.1f * f[1] * sx + 0.9f * f[3] * sy + s.phaseC + 0.53f * t - 3.0f);
    const float my =
        sy + 0.03f * CosF((f[2] + 2.0f) * sx - (f[3] + 2.0f) * sy + s.phaseB + 1.03f * t - 7.0f) +
        0.024f * CosF(0.9f * f[0] * sx - 0.1f * f[2] * sy + s.phaseA + 0.58f * t + 2.0f);
    return {1.25f * mx, 1.25f * my};
}

Point2 MapRadial(const BehaviourSeeds& s, const WarpFrameParams& p, float x, float y, float t) {
    const Point2 q = p.pivotB;
    // The centre is pivotB with its components exchanged.
    const float ex = 1.4f * x - q.y;
    const float ey = 1.4f * y - q.x;
    const float r = SqrtF(ex * ex + ey * ey);
    const float theta = Atan2F(ex, ey);
    return {3.0f * SinF(0.133f * t + s.phaseA) + r + q.y,
            0.05f * r * CosF(0.079f * t + theta + s.phaseD) + q.x};
}

// u and v into image units: the module's ((u * s) + 0.5) * 2^29.
//
// A picture cut to the view's aspect c (width / height) and stretched into
// its square slot has one image period of u standing for c picture heights
// and one of v for one. With the grid's x extent c (GridXExtent) a warp unit
// is the view's height both ways; for it to show the same length of picture
// both ways, u takes s / c where v takes s:
//   u = (mx * s / c + 0.5) * 2^29,  v = (my * s + 0.5) * 2^29,
// so the view shows s of the cut picture across and s down (0.56 with the
// default zoom), in the picture's own proportions whatever the mode.
void ScaleNodes(const Tunables& tunables, float viewAspect, WarpGrid* grid) {
    const float scale = (1.0f / (tunables.warpScale * 1.8f)) *
                        PowF(4.0f, 1.0f - 0.1f * static_cast<float>(tunables.zoomLevel));
    const float uScale = viewAspect > 0.0f ? scale / viewAspect : scale;
    for (auto& column : grid->node) {
        for (WarpNode& node : column) {
            node.u = (node.u * uScale + 0.5f) * kImagePeriod;
            node.v = (node.v * scale + 0.5f) * kImagePeriod;
        }
    }
}

// Finite differences towards the probes, 0.05 of the target away. The pass
// along columns reads the uDx and vDx that the pass along rows left in the
// probe rows.
void DeriveNodes(int32_t targetWidth, int32_t targetHeight, WarpGrid* grid) {
    const float dx = static_cast<float>(targetWidth) * 0.05f;
    const float dy = static_cast<float>(targetHeight) * 0.05f;
    for (int j = 0; j < kGridRows; ++j) {
        for (int i = 0; i < kGridColumns; i += 2) {
            WarpNode& n = grid->node[i][j];
            const WarpNode& right = grid->node[i + 1][j];
            n.uDx = (right.u - n.u) / dx;
            n.vDx = (right.v - n.v) / dx;
        }
    }
    for (int j = 0; j < kGridRows; j += 2) {
        for (int i = 0; i < kGridColumns; i += 2) {
            WarpNode& n = grid->node[i][j];
            const WarpNode& below = grid->node[i][j + 1];
            n.uDy = (below.u - n.u) / dy;
            n.vDy = (below.v - n.v) / dy;
            n.uDxDy = (below.uDx - n.uDx) / dy;
            n.vDxDy = (below.vDx - n.vDx) / dy;
        }
    }
}

}  // namespace

Point2 NodePosition(int column, int row, float xExtent) {
    const float xProbe = (column & 1) != 0 ? 0.05f : 0.0f;
    const float yProbe = (row & 1) != 0 ? 0.05f : 0.0f;
    const float x =
        xExtent *
        (static_cast<float>(column & ~1) / static_cast<float>(kGridSpanColumns) - 0.5f + xProbe);
    const float y =
        -(static_cast<float>(row & ~1) / static_cast<float>(kGridSpanRows) - 0.5f + yProbe);
    return {x, y};
}

Point2 MapPoint(const MotionState& motion, const Tunables& tunables, MotionMode mode, float x,
                float y) {
    const float t = motion.clock.animationTime;
    const BehaviourSeeds& s = motion.seeds;
    const WarpFrameParams& p = motion.params;
    switch (mode) {
        case MotionMode::Wave:
            return MapWave(motion, tunables.waveAmplitude, x, y);
        case MotionMode::Swirl:
            return MapSwirl(s, x, y, t);
        case MotionMode::FineSwirl:
            return MapFineSwirl(s, x, y, t);
        case MotionMode::PivotSpin:
            return MapPivotSpin(p, x, y);
        case MotionMode::PivotZoom:
            return MapPivotZoom(p, x, y);
        case MotionMode::Ripple:
            return MapRipple(s, p, x, y, t);
        case MotionMode::Radial:
            return MapRadial(s, p, x, y, t);
    }
    return {0.0f, 0.0f};
}

void NodeLoopReference(MotionState& motion, const Tunables& tunables) {
    const ModeWeights& weights = motion.weights;
    WarpGrid* grid = &motion.grid;
    const float xExtent = GridXExtent(motion);
    for (int i = 0; i < kGridColumns; ++i) {
        for (int j = 0; j < kGridRows; ++j) {
            const Point2 at = NodePosition(i, j, xExtent);
            float u = 0.0f;
            float v = 0.0f;
            for (int k = 0; k < kModeCount; ++k) {
                const Point2 m = MapPoint(motion, tunables, static_cast<MotionMode>(k), at.x, at.y);
                u = u + m.x * weights.w[k];
                v = v + m.y * weights.w[k];
            }
            grid->node[i][j].u = u;
            grid->node[i][j].v = v;
        }
    }
}

void TakeParamsInCallerFloatMode(MotionState& motion, const Tunables& tunables) {
    const float t = motion.clock.animationTime;
    WarpFrameParams& p = motion.params;
    p.waveTime = 22.5f * t;
    p.waveDivisor = 0.45f + 0.1f * SinF(0.01f * p.waveTime);
    p.spinAngle = t * tunables.rotationRate * 6.28f;
}

void BuildWarpGrid(MotionState& motion, const Tunables& tunables, int32_t targetWidth,
                   int32_t targetHeight) {
    std::memset(&motion.grid, 0, sizeof motion.grid);
    motion.weights = ComputeModeWeights(motion.seeds, motion.clock.animationTime, tunables);
    ComputeRemainingParams(motion.clock.animationTime, motion.seeds, &motion.params);
    motion.nodeLoop(motion, tunables);
    ScaleNodes(tunables, motion.viewAspect, &motion.grid);
    DeriveNodes(targetWidth, targetHeight, &motion.grid);
}

}  // namespace tp
