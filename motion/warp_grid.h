// The per-frame warp field: a grid of nodes in fixed-point image coordinates
// with their derivatives.
#pragma once

#include <cstdint>

#include "motion/clock.h"
#include "simd/simd.h"
#include "tidepool/tunables.h"

namespace tp {

inline constexpr int kGridColumns = 36;
inline constexpr int kGridRows = 28;
// Corners are the even columns and rows; the probe after the last corner
// lies beyond the target, so the corners span this many grid steps.
inline constexpr int kGridSpanColumns = kGridColumns - 2;
inline constexpr int kGridSpanRows = kGridRows - 2;
inline constexpr int kGridNodes = kGridColumns * kGridRows;

// Fixed-point units of one image width or height (2^29).
inline constexpr float kImagePeriod = 536870912.0f;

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

enum class MotionMode : int { Wave, Swirl, FineSwirl, PivotSpin, PivotZoom, Ripple, Radial };
inline constexpr int kModeCount = 7;  // the weights are indexed by static_cast<int>(mode)

struct ModeWeights {
    float w[kModeCount];
};

struct Point2 {
    float x, y;
};

struct WarpFrameParams {
    float waveTime;     // 22.5 * T
    float waveDivisor;  // 0.45 + 0.1 * sin(0.01 * waveTime)
    float spinAngle;    // T * rotationRate * 6.28
    float zoomPulse;    // 1 + 1.15 * (2^e - 1)
    float rippleFreq[4];
    Point2 pivotA;
    float pivotAngleA;
    Point2 pivotB;
    float pivotAngleB;
};

ModeWeights ComputeModeWeights(const BehaviourSeeds& seeds, float animationTime,
                               const Tunables& tunables);

// A node loop writes u and v of every node of motion.grid, in warp-space
// units before the final scaling, from this frame's motion.weights and
// motion.params. NodeLoopReference is the reference: it calls the
// single-precision wrappers once per term in the formulas' own order. The
// vector loops take the per-frame terms once and the per-node ones several
// nodes at a time with their own sine, cosine and arctangent; they agree
// with the plain loop up to an ulp or so of each function, and with each
// other byte for byte.
struct MotionState;
using NodeLoop = void (*)(MotionState& motion, const Tunables& tunables);
void NodeLoopReference(MotionState& motion, const Tunables& tunables);
// The portable four-lane vector loop.
void NodeLoopFourLanes(MotionState& motion, const Tunables& tunables);
// The vector loop of a path. Every path has one: the portable loop serves
// those without a wider loop of their own, scalar included.
NodeLoop NodeLoopFor(SimdPath path);

// The per-node terms of the vector loops that no frame changes, in the
// grid's column-after-column order: the node positions, their polar form,
// and the waves' spatial phases for the seeds they were taken with. The
// loops fill it on their first frame and again whenever those seeds change.
struct NodeTerms {
    float x[kGridNodes];
    float y[kGridNodes];
    float r[kGridNodes];               // sqrt(x^2 + y^2)
    float theta[kGridNodes];           // atan2(x, y)
    float fineTheta[kGridNodes];       // 20.4 theta
    float wave[4][kGridNodes];         // 6.28 (x fx[k] +- y fy[k])
    float waveFreqX[4], waveFreqY[4];  // the seeds wave was taken with
    float xExtent;                     // the x extent the positions were taken with
    bool positionsReady;
    bool wavesReady;
};

// The motion subsystem's record.
struct MotionState {
    FrameClock clock;          // smoothed clock and animation time
    BehaviourSeeds seeds;      // redrawn at every start
    WarpFrameParams params{};  // per-frame scalars of the mode formulas
    ModeWeights weights{};     // this frame's mode weights
    WarpGrid grid{};           // the warp field, rebuilt each frame that has an image
    NodeTerms nodeTerms{};     // the vector loops' frame-independent terms
    // The node loop of this run's instruction-set path, chosen at every start.
    NodeLoop nodeLoop = NodeLoopFourLanes;
    // In-process hosts that keep the pictures' proportions: the view's width
    // / height, to which the pictures are also cut. 0 keeps the module's
    // grid (see GridXExtent and BuildWarpGrid).
    float viewAspect = 0.0f;
};

// The module's x extent of the warp space: 1.333 rather than 4/3 sets its
// 4:3 aspect.
inline constexpr float kModuleXExtent = 1.333f;

// The warp space's width, its height being 1. The module's is fixed at
// 4:3, so the space is isotropic only on a 4:3 view, and a turning mode
// draws a disc as an ellipse elsewhere. With a view aspect A the extent is
// A, so that one warp unit is the view's height in pixels along both axes.
inline float GridXExtent(const MotionState& motion) {
    return motion.viewAspect > 0.0f ? motion.viewAspect : kModuleXExtent;
}

// The three per-frame scalars that are taken in the caller's float mode,
// before EnterWarpFloatMode.
void TakeParamsInCallerFloatMode(MotionState& motion, const Tunables& tunables);
// Rebuilds the grid, the other params and the weights for a target of the
// given size with motion.nodeLoop. Runs inside the warp float mode, after
// TakeParamsInCallerFloatMode.
void BuildWarpGrid(MotionState& motion, const Tunables& tunables, int32_t targetWidth,
                   int32_t targetHeight);

// Where node (i, j) samples the warp space: x spans +-xExtent / 2 (the
// module's +-0.6665), y +0.5 (top) to -0.5 (bottom); odd columns and rows
// are the probes 0.05 beyond their corner:
//   x = xExtent * (i0 / 34 - 0.5 + (0.05 if i is odd)), i0 = i & ~1,
//   y = -(j0 / 26 - 0.5 + (0.05 if j is odd)).
Point2 NodePosition(int column, int row, float xExtent = kModuleXExtent);
// The point that one mode maps (x, y) to, with this frame's params (Plain path).
Point2 MapPoint(const MotionState& motion, const Tunables& tunables, MotionMode mode, float x,
                float y);

}  // namespace tp
