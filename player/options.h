// The player's command line: which mode to run and its settings.
#pragma once

#include <cstdint>
#include <string>

#include "tidepool/tunables.h"

namespace tp::player {

enum class Mode {
    Window,
    Hack,
    Record,
    Check,
    Help,
    Version,
    AddToXScreenSaver,       // put the hack into ~/.xscreensaver's list
    RemoveFromXScreenSaver,  // take it out again
};

struct Options {
    Mode mode = Mode::Window;

    // Window mode.
    bool fullscreen = false;

    // Window and hack mode: the frame rate in a corner, as hacks show it.
    bool showFps = false;
    // Window, hack and record mode: the module's frame times at exit.
    bool stats = false;
    // Window and hack mode: XScreenSaver's -delay, the least time between
    // frames in microseconds, so a cap on the frame rate (0: the display's
    // refresh alone).
    long delayUs = 0;
    // The X display to use (-display), empty for $DISPLAY.
    std::string display;

    // Hack mode: draw into a window given by XScreenSaver, or into the root.
    bool root = false;
    bool hasWindowId = false;
    unsigned long windowId = 0;

    // Record mode.
    std::string recordDir;
    long frames = 0;
    double fps = 60.0;
    bool hasSeed = false;
    int64_t seed = 0;
    bool dumpTargets = false;
    std::string video;
    // True frames of frameWidth x frameHeight (0 x 0: the module's targets,
    // stretched to the view), pictures of slotSize texels a side, and the
    // threads that draw a frame (0: what the frame can use).
    int frameWidth = 0;
    int frameHeight = 0;
    int slotSize = 256;
    int frameThreads = 0;

    // Window, hack and record mode: the player's own tunables, from --hold,
    // --fade, --trails and --speed; the core then runs in-process. The
    // module a host loads keeps its fixed ones.
    Tunables tunables;
    bool tuned = false;
    // Window and hack mode: drive this built module through its exports
    // instead (--module LIB).
    std::string module;

    // Every mode: view size (the window's first size outside record mode)
    // and the picture folder (empty: the bundled pictures).
    int width = 1280;
    int height = 720;
    bool sizeGiven = false;  // --size was given
    std::string images;
    // Window, hack and record mode: the module's own catalogue (the top
    // level's .jpg, .bmp and .tga) instead of the whole picture library.
    bool flat = false;

    // Check mode.
    std::string checkFolder;
};

// Parses argv. envWindow is XSCREENSAVER_WINDOW (null when unset). On
// failure returns false with a one-line message in *error.
bool ParseOptions(int argc, char** argv, const char* envWindow, Options* options,
                  std::string* error);

// Usage text for --help and for errors.
const char* UsageText();

}  // namespace tp::player
