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

// How a picture meets the view (--fit): cut about its centre to the view's
// shape, or stretched whole over its slot as the module shows it. Unset
// takes the mode's default (FitsByCrop).
enum class Fit { Unset, Crop, Squeeze };
// The frame's size (--detail): the view's own (full), the largest of the
// view's shape within a budget (auto), or the module's 256 x 256 (classic).
// Unset takes the mode's default (DetailOf).
enum class Detail { Unset, Auto, Full, Classic };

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
    // Pictures the right way up, as window and hack mode show them; by
    // default a recording keeps the module's bytes (mirrored top to bottom).
    bool upright = false;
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

    // Window, hack and record mode: the look (see FitsByCrop, DetailOf).
    Fit fit = Fit::Unset;
    Detail detail = Detail::Unset;

    // Check mode.
    std::string checkFolder;
};

// Whether the pictures are cut to the view's shape: --fit, or by default in
// window and hack mode with the player's own core on the library. Record
// mode, --flat and --module keep the module's look unless told.
bool FitsByCrop(const Options& options);
// The --detail in force: as given, or auto where the pictures are cut by
// default, else classic.
Detail DetailOf(const Options& options);

// Parses argv. envWindow is XSCREENSAVER_WINDOW (null when unset). On
// failure returns false with a one-line message in *error.
bool ParseOptions(int argc, char** argv, const char* envWindow, Options* options,
                  std::string* error);

// Usage text for --help.
const char* UsageText();
// The line after a usage error: where the help is.
inline constexpr const char* kUsageHint = "Try 'tidepool --help' for more information.";

}  // namespace tp::player
