// The core the shell's tests drive, the exports' own, and its reset to the state at library load,
// freeing what it holds, so that each test starts as a freshly loaded module would.
#pragma once

#include "shell/state.h"
#include "tests/support/scripted_platform.h"

namespace tp::test {

inline SaverState& gSaver = ModuleState();

inline void FreshSaverState(const Platform& platform = NativePlatform(),
                            const Tunables& tunables = Tunables{}) {
    SaverUnload(gSaver);
    SaverLoad(gSaver, tunables, platform);
}

// A scripted platform that is also the core's while it lives; the
// destructor puts the core's previous platform back.
struct ScriptedCore : ScriptedPlatform {
    ScriptedCore() : saved_(gSaver.platform) { gSaver.platform = platform; }
    ~ScriptedCore() { gSaver.platform = saved_; }
    ScriptedCore(const ScriptedCore&) = delete;
    ScriptedCore& operator=(const ScriptedCore&) = delete;

  private:
    Platform saved_;
};

}  // namespace tp::test
