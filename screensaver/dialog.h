// The settings dialog (/c, or no argument).
#pragma once

#include <windows.h>

namespace tp::saver {

// Modal to owner when there is one; returns when it closes.
void RunSettingsDialog(HWND owner);

}  // namespace tp::saver
