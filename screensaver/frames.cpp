#include "screensaver/frames.h"

#include "screensaver/clock.h"

namespace tp::saver {
namespace {

Detail CoreDetail(SaverDetail detail) {
    switch (detail) {
        case SaverDetail::Full:
            return Detail::Full;
        case SaverDetail::Classic:
            return Detail::Classic;
        case SaverDetail::Auto:
            break;
    }
    return Detail::Auto;
}

// The library walked in the background, upright, on the memory device when
// there is no Direct3D one; the frame (for the drawing monitor, the largest,
// or the preview; the others show its middle in their own shapes) planned
// from the view.
host::SessionSetup SetupOf(const FrameSource& frames, const SaverSettings& settings,
                           const std::string& folder) {
    host::SessionSetup setup;
    setup.tunables = TunablesOf(settings);
    setup.pictures = host::Pictures::Library;
    setup.upright = true;
    setup.crop = settings.keepProportions != 0;
    setup.folder = folder;
    setup.device = frames.memory.get();
    setup.followView = true;
    setup.detail = CoreDetail(settings.detail);
    return setup;
}

bool Begin(FrameSource* frames, const std::string& moduleDir) {
    HostProperties properties{};
    properties.device = frames->device;
    properties.viewWidth = frames->width;
    properties.viewHeight = frames->height;
    properties.addonDirectory = moduleDir.c_str();
    frames->frames = 0;
    frames->running = frames->runner->Start(properties);
    frames->plan = frames->runner->plan();
    return frames->running;
}

// The bundled pictures of the module directory, on a fresh session.
bool BeginFallback(FrameSource* frames) {
    if (frames->running) frames->runner->Stop();
    frames->running = false;
    frames->fallback = true;
    std::string folder;
    ImageFolderOf(frames->fallbackDir.c_str(), &folder);
    frames->pictures = folder;
    frames->runner->UsePictureFolder("");
    frames->runner->Reload();
    return Begin(frames, frames->fallbackDir);
}

// Asked every frame until a picture shows (the runner's one rule), so that a
// folder with nothing to show falls back within a frame of the walk's end.
void CheckForFallback(FrameSource* frames) {
    if (frames->fallback || !frames->runner->NothingToShow()) return;
    frames->note = frames->runner->libraryStats().entries == 0 ? "no picture in the folder"
                                                               : "no picture there decodes";
    BeginFallback(frames);
}

}  // namespace

bool StartFrames(FrameSource* frames, const SaverSettings& settings, void* device, int width,
                 int height, const std::string& picturesFolder, const std::string& fallbackDir) {
    UnloadFrames(frames);
    frames->device = device;
    if (device == nullptr) frames->memory = std::make_unique<MemoryDevice>();
    frames->width = width;
    frames->height = height;
    frames->fallbackDir = fallbackDir;
    frames->fallback = false;
    frames->note.clear();
    frames->pictures = settings.folder.empty() ? picturesFolder : settings.folder;
    // The library's path limit holds for the folder too (4,095 bytes of
    // UTF-8: 1,365 UTF-16 units in any script, as README-windows.txt says).
    constexpr size_t kLibraryMaxPath = 4096;  // the core library's, with the NUL
    if (frames->pictures.empty()) {
        frames->note = "Windows names no Pictures folder";
    } else if (frames->pictures.size() >= kLibraryMaxPath) {
        frames->note = "the folder's path is longer than 1365 UTF-16 units (4095 bytes of UTF-8)";
    }
    const bool usable = frames->note.empty();
    frames->runner = std::make_unique<host::SessionRunner>(
        SetupOf(*frames, settings, usable ? frames->pictures : std::string()));
    if (!usable) return BeginFallback(frames);
    return Begin(frames, fallbackDir) || BeginFallback(frames);
}

void RenderFrame(FrameSource* frames) {
    if (!frames->running) return;
    if (frames->memory != nullptr) frames->memory->drawn = false;
    frames->runner->Render();
    ++frames->frames;
    CheckForFallback(frames);
}

const MemoryTexture* MemoryFrame(const FrameSource* frames) {
    const MemoryDevice* memory = frames->memory.get();
    return memory != nullptr && memory->drawn ? memory->drawnTexture : nullptr;
}

void StopFrames(FrameSource* frames) {
    if (frames->runner != nullptr) {
        const Session::LibraryStats stats = frames->runner->libraryStats();
        frames->entries = stats.entries;
        frames->shown = stats.shown;
        frames->walkMs = stats.walkMs;
    }
    const double stopping = NowMs();
    if (frames->running) frames->runner->Stop();
    frames->running = false;
    frames->stopMs = NowMs() - stopping;
}

void UnloadFrames(FrameSource* frames) {
    if (frames->running) StopFrames(frames);
    const double unloading = NowMs();
    frames->runner.reset();
    frames->memory.reset();
    frames->unloadMs = NowMs() - unloading;
}

}  // namespace tp::saver
