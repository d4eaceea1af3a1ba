#pragma once

#include "player/options.h"

namespace tp::player {

// Window mode over SDL2; returns the exit code.
int WindowMain(const Options& options);

}  // namespace tp::player
