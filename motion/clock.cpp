// Placeholder until the motion engine lands.
#include "motion/clock.h"

#include "platform/platform.h"
#include "shell/state.h"

namespace tp {

void RecordStartTick() { gSaver.motion.clock.startTick = gPlatform.tickMs(); }
void DrawBehaviourSeeds() {}
float AdvanceClock() { return 0.0f; }
void AdvanceAnimationTime(float) {}

}  // namespace tp
