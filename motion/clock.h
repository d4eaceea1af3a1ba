// The animation clock and the random behaviour drawn at each start.
#pragma once

#include <cstdint>

#include "tidepool/platform.h"
#include "tidepool/tunables.h"

namespace tp {

struct FrameClock {
    uint32_t startTick = 0;      // millisecond tick at the last start
    float smoothedClock = 0.0f;  // seconds, exponentially smoothed time since startTick
    float previousClock = 0.0f;  // smoothedClock of the previous frame
    float animationTime = 0.0f;  // T of the mode weights and the warp field
};

struct BehaviourSeeds {
    float phaseA = 0.0f, phaseB = 0.0f, phaseC = 0.0f, phaseD = 0.0f;  // 0 .. 6.278467
    float waveTimeRate[4] = {};  // |0.02 .. 0.035|, either sign
    float waveFreqX[4] = {};     // |0.23 .. 0.35|, either sign
    float waveFreqY[4] = {};     // |0.23 .. 0.35|, either sign
    float wavePhase[4] = {};     // |0 .. 6.278467|, either sign
};

void RecordStartTick(FrameClock& clock, const Platform& platform);
// Draws the seeds of one start. One of the draws may flip the sign of
// rotationRate; the flip is kept there, so it carries into later runs.
void DrawBehaviourSeeds(BehaviourSeeds& seeds, float& rotationRate, const Platform& platform);
float AdvanceClock(FrameClock& clock, const Platform& platform);  // returns frameDelta
void AdvanceAnimationTime(FrameClock& clock, const Tunables& tunables, float frameDelta);

}  // namespace tp
