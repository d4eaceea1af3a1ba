// The command line Windows gives a screensaver. Portable, so its table test
// also runs in the Linux build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tp::saver {

enum class SaverMode {
    Settings,    // none, /c or /c:HWND: the settings dialog
    FullScreen,  // /s
    Preview,     // /p HWND: inside the settings page's little window
    Password,    // /a: old Windows' password change; returns at once
    Invalid,
};

struct SaverCommand {
    SaverMode mode = SaverMode::Invalid;
    uint64_t window = 0;  // /p's window, /c's owner; 0 for none
    std::string error;    // why it is Invalid
};

// args are the words after the program's name. Letters in any case, '-' for
// '/', and the window as ":N" or as the next word (decimal, as Windows
// writes it). Words after a complete command are ignored, as Windows'
// own screensavers ignore them.
SaverCommand ParseSaverCommand(const std::vector<std::string>& args);

}  // namespace tp::saver
