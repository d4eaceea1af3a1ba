// The seven mode weights: slow oscillators, normalised, sharpened, floored.
#include "motion/single_math.h"
#include "motion/warp_grid.h"

namespace tp {

namespace {

enum Phase { A, B, C, D };

struct Oscillator {
    float rate;
    Phase phase;
    float offset;
    float amplitude;
    float exponent;
};

constexpr Oscillator kOscillators[kModeCount] = {
    {0.1216f, A, 0.5f, 0.5f, 1.0f},     // Wave
    {0.0625f, B, 0.48f, 0.48f, 2.0f},   // Swirl
    {0.0253f, C, 0.45f, 0.45f, 12.0f},  // FineSwirl
    {0.0916f, D, 0.5f, 0.5f, 2.0f},     // PivotSpin
    {0.0625f, A, 0.5f, 0.5f, 2.0f},     // PivotZoom
    {0.0466f, B, 0.7f, 0.5f, 1.0f},     // Ripple: never below 0.2
    {0.0587f, C, 0.5f, 0.5f, 2.0f},     // Radial
};

// Scales to unit length; the sum of squares runs in index order.
void Normalise(ModeWeights* weights) {
    float sum = 0.0f;
    for (float w : weights->w) sum += w * w;
    const float inverse = 1.0f / SqrtF(sum);
    for (float& w : weights->w) w *= inverse;
}

}  // namespace

ModeWeights ComputeModeWeights(const BehaviourSeeds& seeds, float animationTime,
                               const Tunables& tunables) {
    const float phases[4] = {seeds.phaseA, seeds.phaseB, seeds.phaseC, seeds.phaseD};
    const float cycleTime = animationTime * tunables.modeCycleRate;

    ModeWeights weights;
    for (int k = 0; k < kModeCount; ++k) {
        const Oscillator& o = kOscillators[k];
        const float wave = SinF(cycleTime * o.rate + phases[o.phase]);
        weights.w[k] = PowF(o.offset + o.amplitude * wave, o.exponent);
    }
    Normalise(&weights);
    for (float& w : weights.w) w = PowF(w, tunables.weightExponent);
    weights.w[static_cast<int>(MotionMode::Wave)] += 0.2f;
    Normalise(&weights);
    return weights;
}

}  // namespace tp
