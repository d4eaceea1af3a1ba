// Xlib ends the process when the connection to the X server breaks, past
// every destructor; this takes the private folder along and says why.
#pragma once

#include "player/private_dir.h"

namespace tp::player {

// From now on a lost display removes *dir, reports the loss and exits 1.
// Call after the display is open (and after any library that sets its own
// handler), with a dir that outlives the display.
void RemoveOnDisplayLoss(PrivateModuleDir* dir);

}  // namespace tp::player
