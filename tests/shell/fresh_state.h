// The core the shell's tests drive, the exports' own, and its reset to the state at library load, freeing what it
// holds, so that each test starts as a freshly loaded module would.
#pragma once

#include "shell/state.h"

namespace tp::test {

inline SaverState& gSaver = ModuleState();

inline void FreshSaverState(const Platform& platform = NativePlatform(),
                            const Tunables& tunables = Tunables{}) {
    SaverUnload(gSaver);
    SaverLoad(gSaver, tunables, platform);
}

}  // namespace tp::test
