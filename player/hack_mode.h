#pragma once

#include "player/options.h"

namespace tp::player {

// XScreenSaver hack mode: draws into the given window (or the root) with
// XShm and XRender; maps no window of its own and needs no GL visual.
int HackMain(const Options& options);

}  // namespace tp::player
