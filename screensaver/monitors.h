// Where the full-screen run's windows go: one per monitor. The core draws
// each frame once, for the largest monitor; each other monitor shows the
// frame's middle cut to its own shape, scaled to its size, never squashed. Pure
// arithmetic on a monitor list, so that the Linux build tests it with a
// faked one.
#pragma once

#include <cstdint>
#include <vector>

namespace tp::saver {

// A monitor as the system lists it: desktop coordinates in physical pixels
// (the process is per-monitor DPI aware), right and bottom exclusive. A
// monitor left of or above the primary has negative coordinates.
struct MonitorRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool primary = false;
};

// A part of a frame, in frame pixels.
struct SourceRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The part of a frame drawn for a view of viewWidth x viewHeight that a
// screen of screenWidth x screenHeight shows: the view's middle cut to the
// screen's shape, in the frame's pixels (the frame may be smaller than the
// view, or of another shape, as the classic 256 x 256 one is). A screen of
// the view's shape shows the whole frame.
SourceRect CropForScreen(int32_t frameWidth, int32_t frameHeight, int32_t viewWidth,
                         int32_t viewHeight, int32_t screenWidth, int32_t screenHeight);

struct MonitorWindow {
    MonitorRect area;  // the window covers exactly this monitor
    // The part of the frame it shows (CropForScreen).
    int32_t sourceX = 0, sourceY = 0;
    int32_t sourceWidth = 0, sourceHeight = 0;
    bool drawsFrame = false;  // the core draws on this one; the others copy
};

struct MonitorLayout {
    int32_t frameWidth = 0, frameHeight = 0;  // the size the core draws at
    std::vector<MonitorWindow> windows;       // the drawing one first
};

// One window per distinct, non-empty monitor. Mirrored monitors (the same
// rectangle twice) get one window. The core draws at the largest monitor's
// size (ties: the primary, then the first listed). An empty list gives an
// empty layout.
MonitorLayout LayOutMonitors(const std::vector<MonitorRect>& monitors);

// Whether two monitor lists describe the same screens: the same rectangles
// and primary, in the system's order (which a mode change or a monitor
// coming or going changes, and nothing else).
bool SameMonitors(const std::vector<MonitorRect>& a, const std::vector<MonitorRect>& b);

// Windows build only (monitors_win.cpp): the system's monitors, and the
// process's DPI awareness as the system applied the manifest's
// ("per-monitor", "system", "unaware"; "unknown" before Windows 10).
std::vector<MonitorRect> ListMonitors();
// The same into *list, which keeps its room: no allocation while it fits.
void ListMonitorsInto(std::vector<MonitorRect>* list);
const char* DpiAwareness();

}  // namespace tp::saver
