// What a run read and did, written to the stats file at its first frame and
// at its end (for tests, and for a user asking why nothing shows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screensaver/settings.h"

namespace tp::saver {

struct SaverStats {
    std::string mode;  // "screen" or "preview"
    SaverSettings settings;
    std::string pictures;  // the folder shown
    bool fallback = false;
    std::string note;                 // why the folder was not shown
    uint32_t entries = 0, shown = 0;  // pictures found, picks shown
    double walkMs = 0;
    std::string focus;              // at the first frame: "foreground", "active", "focus" or "none"
    std::string pacing;             // "display" (the present waits) or "timer"
    std::vector<float> renderMs;    // the core's frame, present excluded; preallocated
    std::vector<float> intervalMs;  // start to start of frames
    // "key", "click", "mouse", "parent", "close", "display change", "error: ..."
    std::string endReason;
    double endLatencyMs = -1;  // from the input's own time to the window leaving the screen
    double stopMs = 0;         // the core's Stop
    double unloadMs = 0;       // the session's end after it, which joins the core's threads
    // "clean", or "cut off": the end ran out of its budget, so the process
    // ended without waiting for the core's threads (unload_ms then stays 0);
    // "running" in the copy written at the first frame.
    std::string exit;
    double startMs = 0;  // from the program's start to the first frame
    // Full screen: how frames reach the monitors.
    std::string present;                 // "direct3d", "gdi" or "none"
    std::string device;                  // the core's: "direct3d", or "memory" (no device)
    std::string frame;                   // "W H N": the frame the core draws and its picture size
    std::string dpiAwareness;            // as the system applied the manifest's
    std::vector<std::string> monitors;   // "left top right bottom", the drawing one first
    std::vector<float> presentMs;        // the drawing window's present; preallocated
    std::vector<float> othersPresentMs;  // every other monitor's, together; preallocated
};

// Room for this many frames; later ones are counted but not kept, so that
// steady frames allocate nothing.
inline constexpr size_t kStatsFrames = 1 << 16;
void ReserveStats(SaverStats* stats);
// One frame's times, kept while there is room.
void NoteFrame(SaverStats* stats, float renderMs, float intervalMs);
// One full-screen present: the drawing window's part and the others'.
void NotePresent(SaverStats* stats, float mainMs, float othersMs);
// One monitor with a window, in desktop coordinates.
void NoteMonitor(SaverStats* stats, int left, int top, int right, int bottom);

// The stats as "name value" lines; every setting as read, then the frame
// times' count, median, 95th percentile and maximum.
std::string FormatStats(const SaverStats& stats);

}  // namespace tp::saver
