// Placeholder until the texture library lands.
#include "textures/cycle.h"

namespace tp {

void AdvanceImageCycle() {}

}  // namespace tp
