// Placeholder until the texture library lands.
#include "textures/slots.h"

namespace tp {

void LoadSlot(const char*, int) {}
void SwapSlots(int, int) {}
void BlendSlots(int, int, int, float) {}
void FreeSlots() {}

}  // namespace tp
