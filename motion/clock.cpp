// The smoothed clock, the animation time and the behaviour drawn per start.
#include "motion/clock.h"

#include "motion/single_math.h"
#include "platform/platform.h"

namespace tp {

// Turns platform ticks into a smoothed frame step, scales that step into animation time, and draws
// the random constants of a run. RecordStartTick sets the origin that AdvanceClock measures from,
// so it has to run first. The frameDelta AdvanceClock returns is then fed to AdvanceAnimationTime.
// The seeds share no state with the clock.
void RecordStartTick(FrameClock& clock, const Platform& platform) {
    clock.startTick = platform.tickMs(platform.context);
}

namespace {

struct SeedDraw {
    int k;     // the draw modulo 4096
    bool odd;  // the draw modulo 2
};

SeedDraw Draw(const Platform& platform) {
    const int r = platform.drawRandom(platform.context);
    return {r % 4096, r % 2 == 1};
}

// (k * scale) / 4096, in single precision.
float Scaled(int k, float scale) {
    return static_cast<float>(k) * scale / 4096.0f;
}

}  // namespace

void DrawBehaviourSeeds(BehaviourSeeds& seeds, float& rotationRate, const Platform& platform) {
    const auto draw = [&platform] { return Draw(platform); };
    // The order of the draws is part of the result: 37 per call, sign draws included, so moving
    // one reassigns all later values.
    seeds.phaseA = Scaled(draw().k, 6.28f);
    seeds.phaseB = Scaled(draw().k, 6.28f);
    seeds.phaseC = Scaled(draw().k, 6.28f);
    seeds.phaseD = Scaled(draw().k, 6.28f);
    if (draw().odd) rotationRate = -rotationRate;
    for (int i = 0; i < 4; ++i) {
        seeds.waveTimeRate[i] = 0.02f + Scaled(draw().k, 0.015f);
        seeds.waveFreqX[i] = 0.23f + Scaled(draw().k, 0.12f);
        seeds.waveFreqY[i] = 0.23f + Scaled(draw().k, 0.12f);
        seeds.wavePhase[i] = Scaled(draw().k, 6.28f);
        if (draw().odd) seeds.waveTimeRate[i] = -seeds.waveTimeRate[i];
        if (draw().odd) seeds.waveFreqX[i] = -seeds.waveFreqX[i];
        if (draw().odd) seeds.waveFreqY[i] = -seeds.waveFreqY[i];
        if (draw().odd) seeds.wavePhase[i] = -seeds.wavePhase[i];
    }
}

float AdvanceClock(FrameClock& clock, const Platform& platform) {
    // Unsigned difference: stays right across one wrap of the tick.
    const uint32_t elapsedMs = platform.tickMs(platform.context) - clock.startTick;
    const float elapsed = static_cast<float>(elapsedMs);
    if (clock.smoothedClock == 0.0f) {
        // Dividing by 0.92 cancels the next frame's decay: 16 ms gives 0.01739, which then
        // contributes 0.016.
        clock.smoothedClock = elapsed * 0.001f / 0.92f;
    } else {
        clock.smoothedClock = clock.smoothedClock * 0.92f + elapsed * 0.08f * 0.001f;
    }
    const float frameDelta = clock.smoothedClock - clock.previousClock;
    clock.previousClock = clock.smoothedClock;
    return frameDelta;
}

void AdvanceAnimationTime(FrameClock& clock, const Tunables& tunables, float frameDelta) {
    // Level 10 gives 0.75 * speedScale, level 0 eight times that. Summing steps means a speed
    // change never makes animationTime jump.
    const float speedFactor = (tunables.speedScale * 0.75f) *
                              PowF(8.0f, 1.0f - 0.1f * static_cast<float>(tunables.speedLevel));
    clock.animationTime += frameDelta * speedFactor;
}

}  // namespace tp
