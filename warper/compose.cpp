// Placeholder until the frame warper lands.
#include "warper/compose.h"

namespace tp {

void ComposeFrame() {}

}  // namespace tp
