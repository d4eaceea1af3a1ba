// The per-frame warp field: 36 x 28 nodes of fixed-point image coordinates
// (2^29 units per image period) with their derivatives.
#pragma once

#include <cstdint>

namespace tp {

inline constexpr int kGridColumns = 36;
inline constexpr int kGridRows = 28;

struct WarpNode {
    float u;      // horizontal image coordinate
    float uDy;    // change of u per target pixel row
    float uDx;    // change of u per target pixel column
    float uDxDy;  // change of uDx per target pixel row
    float v;      // vertical image coordinate
    float vDy;    // change of v per target pixel row
    float vDx;    // change of v per target pixel column
    float vDxDy;  // change of vDx per target pixel row
};
static_assert(sizeof(WarpNode) == 32);

// Indexed [column][row], stored column after column.
struct alignas(64) WarpGrid {
    WarpNode node[kGridColumns][kGridRows];
};

enum MotionMode : int { Wave = 0, Swirl, FineSwirl, PivotSpin, PivotZoom, Ripple, Radial, kModeCount };

struct ModeWeights {
    float w[kModeCount];
};

struct Point2 {
    float x, y;
};

struct WarpFrameParams {
    float waveTime;      // 22.5 * T
    float waveDivisor;   // 0.45 + 0.1 * sin(0.01 * waveTime)
    float spinAngle;     // T * rotationRate * 6.28
    float zoomPulse;     // 1 + 1.15 * (2^e - 1)
    float rippleFreq[4];
    Point2 pivotA;
    float pivotAngleA;
    Point2 pivotB;
    float pivotAngleB;
};

// The floating-point mode saved by EnterWarpFloatMode.
struct FloatMode {
    uint32_t x87ControlWord;  // x86 only
    uint32_t mxcsr;           // x86 only
    int fenvRounding;         // elsewhere: the <cfenv> rounding mode
    bool changed;             // false: the mode was already right, nothing to restore
};

FloatMode EnterWarpFloatMode();
void LeaveWarpFloatMode(const FloatMode& previous);

ModeWeights ComputeModeWeights();
void BuildWarpGrid();

}  // namespace tp
