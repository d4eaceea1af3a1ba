// Full-screen and preview runs: the window, its input rules and the frame
// loop that draws the core's frames on it.
#pragma once

#include <windows.h>

#include <string>

#include "screensaver/settings.h"

namespace tp::saver {

struct RunRequest {
    bool preview = false;  // inside `parent` (/p), else full screen (/s)
    HWND parent = nullptr;
    SaverSettings settings;
    std::string picturesFolder;  // the user's Pictures folder (UTF-8)
    std::string fallbackDir;     // the module directory of the bundled pictures
    double startMs = 0;          // the program's start, on NowMs's clock (clock.h)
    bool gdi = false;            // /s through GDI, not the device's present (the tests' /gdi)
    bool noDirect3D = false;     // as if no Direct3D 9 device could be made (the tests' /nod3d)
    // The one-instance guard of /s (a mutex held since the start): released
    // as soon as the screen is left, so that the next start never meets a
    // run that is only ending.
    HANDLE guard = nullptr;
};

// Runs until the window ends; the process's exit status. Once the screen is
// left, the process has kExitBudgetMs to end (see exit_deadline.h).
inline constexpr DWORD kExitBudgetMs = 150;
int RunSaver(const RunRequest& request);

}  // namespace tp::saver
