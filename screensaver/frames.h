// The frames: one core session, run in-process through the embedding API,
// drawing each frame once onto whatever device it was started on. Nothing
// here knows windows or monitors; the presenter owns those.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "screensaver/settings.h"
#include "tidepool/embed.h"

namespace tp::saver {

struct FrameSource {
    std::unique_ptr<Session> session;
    bool running = false;
    std::string pictures;    // the folder the session shows (UTF-8)
    bool fallback = false;   // the bundled pictures, because the folder gave none
    std::string moduleDir;   // what the session was created with
};

// Starts a session drawing width x height frames on device (an
// IDirect3DDevice9*), showing the settings' folder, or the bundled pictures
// in fallbackDir when the folder gives no picture. False when the core
// refuses to start.
bool StartFrames(FrameSource* frames, const SaverSettings& settings, void* device, int width,
                 int height, const std::string& fallbackDir);
// One frame onto the device's current render target, inside its scene.
void RenderFrame(FrameSource* frames);
// Ends the run (Stop); the session itself goes with the source.
void StopFrames(FrameSource* frames);

}  // namespace tp::saver
