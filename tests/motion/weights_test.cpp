// The seven mode weights: oscillators, normalisations, sharpening and floor.
#include <gtest/gtest.h>

#include <cmath>

#include "motion/warp_grid.h"

namespace tp::test {
namespace {

// Checks the mode weights for given seeds, time and tunables against fixed numbers and against the
// same steps in double precision. Seven oscillators are normalised to unit length, raised to the
// weight exponent, given a floor on mode 0 and normalised again. Each test changes the fixture's
// inputs and then calls Compute, which keeps nothing between calls.
class WeightsTest : public ::testing::Test {
  protected:
    ModeWeights Compute() const { return ComputeModeWeights(seeds, animationTime, tunables); }

    BehaviourSeeds seeds;
    float animationTime = 0.0f;
    Tunables tunables;
};

float SumOfSquares(const ModeWeights& weights) {
    float sum = 0.0f;
    for (float w : weights.w) sum += w * w;
    return sum;
}

TEST_F(WeightsTest, AtTimeZeroWithZeroPhases) {
    const ModeWeights weights = Compute();
    // Mode 0 starts at 0.5, is 0.505 once normalised, 0.138 after the power of 2.9, 0.338 with the
    // floor of 0.2 and 0.677 after the second normalisation.
    const float expected[kModeCount] = {0.6769f, 0.0292f, 0.0000f, 0.0370f,
                                        0.0370f, 0.7327f, 0.0370f};
    for (int k = 0; k < kModeCount; ++k) EXPECT_NEAR(weights.w[k], expected[k], 5e-5f) << k;
    EXPECT_NEAR(SumOfSquares(weights), 1.0f, 1e-6f);
}

TEST_F(WeightsTest, UnsharpenedWeightsAreTheNormalisedOscillatorsPlusTheFloor) {
    tunables.weightExponent = 1.0f;
    // At zero phase each sine is 0, leaving the offset raised to its exponent: 0.48^2 = 0.2304 and
    // 0.45^12 = 6.8952e-5.
    const double raw[kModeCount] = {0.5, 0.2304, 6.8952e-5, 0.25, 0.25, 0.7, 0.25};
    double n = 0.0;
    for (double r : raw) n += r * r;
    double w[kModeCount];
    double m = 0.0;
    for (int k = 0; k < kModeCount; ++k) {
        // The floor goes to mode 0 alone and breaks the unit length, hence the second division by
        // the root of m.
        w[k] = raw[k] / std::sqrt(n) + (k == 0 ? 0.2 : 0.0);
        m += w[k] * w[k];
    }
    const ModeWeights weights = Compute();
    for (int k = 0; k < kModeCount; ++k) EXPECT_NEAR(weights.w[k], w[k] / std::sqrt(m), 1e-5) << k;
}

TEST_F(WeightsTest, OscillatorsFollowTimeCycleRateAndPhases) {
    seeds = BehaviourSeeds{0.4f, 1.9f, 3.3f, 5.1f};
    const float phases[4] = {0.4f, 1.9f, 3.3f, 5.1f};
    struct Oscillator {
        double rate;
        int phase;
        double offset, amplitude, exponent;
    };
    const Oscillator table[kModeCount] = {
        {0.1216, 0, 0.5, 0.5, 1}, {0.0625, 1, 0.48, 0.48, 2}, {0.0253, 2, 0.45, 0.45, 12},
        {0.0916, 3, 0.5, 0.5, 2}, {0.0625, 0, 0.5, 0.5, 2},   {0.0466, 1, 0.7, 0.5, 1},
        {0.0587, 2, 0.5, 0.5, 2},
    };
    // A rate of 0 holds the oscillators at their phases although the time is 40.
    for (float cycleRate : {0.0f, 1.0f, 2.5f}) {
        tunables.modeCycleRate = cycleRate;
        animationTime = 40.0f;
        double w[kModeCount];
        // The first pass fills w from the oscillators, the second sharpens the normalised result;
        // both end in the same normalisation.
        for (int pass = 0; pass < 2; ++pass) {
            double n = 0.0;
            for (int k = 0; k < kModeCount; ++k) {
                if (pass == 0) {
                    const Oscillator& o = table[k];
                    // No amplitude exceeds its offset, so the base is never negative and the later
                    // power of 2.9 stays real.
                    w[k] = std::pow(o.offset + o.amplitude * std::sin(40.0 * cycleRate * o.rate +
                                                                      phases[o.phase]),
                                    o.exponent);
                } else {
                    w[k] = std::pow(w[k], 2.9) + (k == 0 ? 0.2 : 0.0);
                }
                n += w[k] * w[k];
            }
            for (double& x : w) x /= std::sqrt(n);
        }
        const ModeWeights weights = Compute();
        for (int k = 0; k < kModeCount; ++k) {
            EXPECT_NEAR(weights.w[k], w[k], 2e-5) << "mode " << k << " rate " << cycleRate;
            EXPECT_GE(weights.w[k], 0.0f);
        }
        EXPECT_NEAR(SumOfSquares(weights), 1.0f, 1e-6f);
    }
}

}  // namespace
}  // namespace tp::test
