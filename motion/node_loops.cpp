// The vector node loops and the choice between them.
#include "motion/node_loop_kernel.h"
#include "motion/single_math.h"

namespace tp {

#if defined(TIDEPOOL_HAVE_AVX2)
// motion/node_loops_avx2.cpp, built for AVX2 (without FMA, which would round
// differently).
void NodeLoopKernelAvx2(const FrameTerms& frame, const float* weights, const NodeTerms& nodeTerms,
                        WarpNode* nodes);
#endif

namespace {

// Works out once per frame what is the same for all nodes, so the kernels take only node-dependent
// sines. Both lane widths get their terms from here, through the scalar SinF and CosF.
FrameTerms TakeFrameTerms(const MotionState& motion, const Tunables& tunables) {
    const float t = motion.clock.animationTime;
    const BehaviourSeeds& s = motion.seeds;
    const WarpFrameParams& p = motion.params;
    const float a = tunables.waveAmplitude;
    FrameTerms f;
    f.phaseA = s.phaseA;
    f.phaseB = s.phaseB;
    f.phaseC = s.phaseC;
    f.phaseD = s.phaseD;
    for (int k = 0; k < 4; ++k) {
        f.waveRate[k] = p.waveTime * s.waveTimeRate[k];
        f.freqX[k] = s.waveFreqX[k];
        f.freqY[k] = s.waveFreqY[k];
        f.phase[k] = s.wavePhase[k];
    }
    // Waves 0 and 1 take the 0.65 share, 2 and 3 the 0.35 share; each axis gets one of either, so
    // its shift stays within a before the division.
    f.amplitude65 = 0.65f * a;
    f.amplitude35 = 0.35f * a;
    f.divisor = p.waveDivisor;
    f.spinCos = CosF(p.spinAngle);
    f.spinSin = SinF(p.spinAngle);
    f.driftX = 2.0f * SinF(0.00613f * p.waveTime);
    f.driftY = 2.0f * CosF(0.0138f * p.waveTime);
    f.swirlRadiusTime = 0.53f * t;
    f.swirlAngleTime = 0.45f * t;
    // The fine swirl runs at three times the swirl's rates: 1.59 against 0.53, 1.35 against 0.45.
    f.fineRadiusTime = 1.59f * t;
    f.fineAngleTime = 1.35f * t;
    // Both pivot modes turn about pivotA; pivotB is the point PivotZoom scales about.
    f.px = p.pivotA.x;
    f.py = p.pivotA.y;
    f.cosA = CosF(p.pivotAngleA);
    f.sinA = SinF(p.pivotAngleA);
    f.qx = p.pivotB.x;
    f.qy = p.pivotB.y;
    f.zoom = p.zoomPulse;
    f.cosB = CosF(p.pivotAngleB);
    f.sinB = SinF(p.pivotAngleB);
    const float* r = p.rippleFreq;
    f.f0Plus2 = r[0] + 2.0f;
    f.f1Plus2 = r[1] + 2.0f;
    f.f2Plus2 = r[2] + 2.0f;
    f.f3Plus2 = r[3] + 2.0f;
    // The minus sign is folded in here, while f2Tenth stays positive because the kernel subtracts
    // it.
    f.f1MinusTenth = -0.1f * r[1];
    f.f3NineTenths = 0.9f * r[3];
    f.f0NineTenths = 0.9f * r[0];
    f.f2Tenth = 0.1f * r[2];
    f.rippleTime1 = 1.13f * t;
    f.rippleTime2 = 0.53f * t;
    f.rippleTime3 = 1.03f * t;
    f.rippleTime4 = 0.58f * t;
    f.radialX = 3.0f * SinF(0.133f * t + s.phaseA);
    f.radialTime = 0.079f * t;
    return f;
}

}  // namespace

void NodeLoopFourLanes(MotionState& motion, const Tunables& tunables) {
    // Must precede EvaluateNodes, which reads the cached terms unchecked. The grid is then written
    // as one flat run, column i and row j at i * kGridRows + j.
    vec::RefreshNodeTerms(motion.nodeTerms, motion.seeds, GridXExtent(motion));
    vec::EvaluateNodes(TakeFrameTerms(motion, tunables), motion.weights.w, motion.nodeTerms,
                       &motion.grid.node[0][0]);
}

#if defined(TIDEPOOL_HAVE_AVX2)
namespace {

void NodeLoopEightLanes(MotionState& motion, const Tunables& tunables) {
    // The terms from the four-lane loop: its functions give the same bytes.
    vec::RefreshNodeTerms(motion.nodeTerms, motion.seeds, GridXExtent(motion));
    NodeLoopKernelAvx2(TakeFrameTerms(motion, tunables), motion.weights.w, motion.nodeTerms,
                       &motion.grid.node[0][0]);
}

}  // namespace
#endif

// Only AVX2 has a loop of its own; NodeLoopEightLanes exists only under TIDEPOOL_HAVE_AVX2, so it
// is named through the macro.
NodeLoop NodeLoopFor(SimdPath path) {
    // The four-lane loop is the NEON one on AArch64 (and SSE2 on x86-64).
    return PickKernel<NodeLoop>(path, {.scalar = NodeLoopFourLanes,
                                       .sse2 = nullptr,
                                       .avx2 = TP_AVX2_KERNEL(NodeLoopEightLanes),
                                       .neon = nullptr});
}

}  // namespace tp
