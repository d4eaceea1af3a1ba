#include "screensaver/frames.h"

namespace tp::saver {

bool StartFrames(FrameSource* frames, const SaverSettings& settings, void* device, int width,
                 int height, const std::string& fallbackDir) {
    StopFrames(frames);
    // Until the core walks a library, the session shows the bundled pictures.
    (void)settings.folder;
    frames->fallback = true;
    frames->moduleDir = fallbackDir;
    frames->session = std::make_unique<Session>(TunablesOf(settings), NativePlatform());
    std::string folder;
    std::vector<std::string> paths;
    frames->session->ListImages(frames->moduleDir.c_str(), &folder, &paths);
    frames->pictures = folder;

    HostProperties properties{};
    properties.device = device;
    properties.viewWidth = width;
    properties.viewHeight = height;
    properties.addonDirectory = frames->moduleDir.c_str();
    frames->running = frames->session->Create(properties) == 0 && frames->session->Begin() == 1;
    return frames->running;
}

void RenderFrame(FrameSource* frames) {
    if (frames->running) frames->session->Render();
}

void StopFrames(FrameSource* frames) {
    if (frames->running) frames->session->Stop();
    frames->running = false;
    frames->session.reset();
}

}  // namespace tp::saver
