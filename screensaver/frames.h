// The frames: one core session, run in-process through the embedding API,
// drawing each frame once onto whatever device it was started on. Nothing
// here knows windows or monitors; the presenter owns those.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/session_runner.h"
#include "screensaver/settings.h"
#include "tidepool/embed.h"
#include "tidepool/memory_device.h"

namespace tp::saver {

struct FrameSource {
    std::unique_ptr<host::SessionRunner> runner;
    bool running = false;
    std::string pictures;     // the folder the session shows (UTF-8)
    bool fallback = false;    // the bundled pictures, because the folder gave none
    std::string fallbackDir;  // their module directory
    void* device = nullptr;
    // The core's device when there is no Direct3D one; it outlives the
    // session, which leaves its render targets to it.
    std::unique_ptr<MemoryDevice> memory;
    int width = 0, height = 0;
    FramePlan plan;       // the frame the core draws (PlanFrame of the detail)
    uint32_t frames = 0;  // rendered since the start
    std::string note;     // why the folder was not shown, when it was not
    // The library at the run's end: pictures found, picks shown, walk time.
    uint32_t entries = 0, shown = 0;
    double walkMs = 0;
    // The last end: Stop (the core's threads stopped, or left to finish a
    // call nothing interrupts), then the unload that joins them.
    double stopMs = 0, unloadMs = 0;
};

// Starts a session drawing width x height frames on device (an
// IDirect3DDevice9*, or null: a memory device of its own), showing the settings' folder (the user's
// Pictures when it names none) as a library walked in the background. When that folder gives no
// picture, it shows the bundled pictures of fallbackDir instead. False when the core refuses to
// start.
bool StartFrames(FrameSource* frames, const SaverSettings& settings, void* device, int width,
                 int height, const std::string& picturesFolder, const std::string& fallbackDir);
// One frame onto the device's current render target, inside its scene.
void RenderFrame(FrameSource* frames);
// On a memory device: the target the last frame showed, else null.
const MemoryTexture* MemoryFrame(const FrameSource* frames);
// Ends the run (Stop, bounded by the core), keeping the library's figures.
// The session stays until UnloadFrames, which joins the core's threads and
// so may wait for a decode or a listing in flight that nothing interrupts.
void StopFrames(FrameSource* frames);
void UnloadFrames(FrameSource* frames);

}  // namespace tp::saver
