// Placeholder until the motion engine lands.
#include "motion/warp_grid.h"

#include "shell/state.h"

namespace tp {

FloatMode EnterWarpFloatMode() { return FloatMode{}; }
void LeaveWarpFloatMode(const FloatMode&) {}
ModeWeights ComputeModeWeights() { return ModeWeights{}; }
void BuildWarpGrid() {}

}  // namespace tp
