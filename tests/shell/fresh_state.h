// Resets the module to its state at library load, freeing what it holds, so
// that each test starts as a freshly loaded module would.
#pragma once

#include "shell/state.h"

namespace tp::test {

inline void FreshSaverState() {
    SaverUnload();
    SaverLoad();
}

}  // namespace tp::test
