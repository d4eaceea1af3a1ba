// What the node loops of the warp field share.
#pragma once

#include "motion/warp_grid.h"

namespace tp {

// The node-independent values of one frame, in the form the vector loops
// use them. Products of per-frame values are taken here; every sum that
// involves a node value stays in the loop, in the formulas' order.
struct FrameTerms {
    float phaseA, phaseB, phaseC, phaseD;
    // Wave
    float waveRate[4];  // waveTime * waveTimeRate[k]
    float freqX[4], freqY[4], phase[4];
    float amplitude65, amplitude35;  // 0.65 A, 0.35 A
    float divisor;
    float spinCos, spinSin;
    float driftX, driftY;  // 2 sin(0.00613 waveTime), 2 cos(0.0138 waveTime)
    // Swirl and FineSwirl
    float swirlRadiusTime, swirlAngleTime, fineRadiusTime, fineAngleTime;
    // PivotSpin and PivotZoom
    float px, py, cosA, sinA;
    float qx, qy, zoom, cosB, sinB;
    // Ripple
    float f0Plus2, f1Plus2, f2Plus2, f3Plus2;
    float f1MinusTenth, f3NineTenths, f0NineTenths, f2Tenth;  // -0.1 F1, 0.9 F3, 0.9 F0, 0.1 F2
    float rippleTime1, rippleTime2, rippleTime3, rippleTime4;
    // Radial
    float radialX, radialTime;  // 3 sin(0.133 T + phaseA), 0.079 T
};

}  // namespace tp
