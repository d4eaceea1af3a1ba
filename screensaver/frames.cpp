#include "screensaver/frames.h"

#include <windows.h>

namespace tp::saver {
namespace {

int64_t MonotonicMs() {
    return static_cast<int64_t>(GetTickCount64());
}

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

bool Begin(FrameSource* frames, const char* folder, const std::string& moduleDir) {
    frames->session = std::make_unique<Session>(frames->tunables, NativePlatform());
    // The frame for the drawing monitor (the largest), or the preview; the
    // other monitors show its middle in their own shapes.
    frames->plan = PlanFrame(CoreDetail(frames->detail), frames->width, frames->height);
    if (frames->plan.width > 0 &&
        (!frames->session->SetSlotSize(frames->plan.slotSize) ||
         !frames->session->SetFrameSize(frames->plan.width, frames->plan.height))) {
        frames->plan = FramePlan{};  // refused: the module's frame
    }
    frames->session->UseLibrary(true);
    frames->session->UseUprightPictures(true);
    frames->session->UsePictureFolder(folder);
    frames->session->UseDevice(frames->memory.get());
    frames->session->UseFit(frames->crop ? Session::Fit::Crop : Session::Fit::Squeeze);
    HostProperties properties{};
    properties.device = frames->device;
    properties.viewWidth = frames->width;
    properties.viewHeight = frames->height;
    properties.addonDirectory = moduleDir.c_str();
    frames->frames = 0;
    frames->running = frames->session->Create(properties) == 0 && frames->session->Begin() == 1;
    return frames->running;
}

bool BeginFallback(FrameSource* frames) {
    if (frames->session != nullptr) {
        if (frames->running) frames->session->Stop();
        frames->session.reset();
    }
    frames->fallback = true;
    std::string folder;
    ImageFolderOf(frames->fallbackDir.c_str(), &folder);
    frames->pictures = folder;
    frames->settled = true;
    return Begin(frames, nullptr, frames->fallbackDir);
}

// Checked every frame until a picture shows, so that a folder with nothing
// to show falls back within a frame of the walk's end: until then the core
// tries every entry it has not tried at once, so "every one failed" is
// known as soon as it is true.
void CheckForFallback(FrameSource* frames) {
    if (frames->settled) return;
    const Session::LibraryStats stats = frames->session->libraryStats();
    if (stats.shown > 0) {
        frames->settled = true;  // a picture is on show
    } else if (frames->session->ShowsNothing()) {
        frames->note = stats.entries == 0 ? "no picture in the folder" : "no picture there decodes";
        BeginFallback(frames);
    }
}

}  // namespace

bool StartFrames(FrameSource* frames, const SaverSettings& settings, void* device, int width,
                 int height, const std::string& picturesFolder, const std::string& fallbackDir) {
    UnloadFrames(frames);
    frames->device = device;
    if (device == nullptr) frames->memory = std::make_unique<MemoryDevice>();
    frames->width = width;
    frames->height = height;
    frames->tunables = TunablesOf(settings);
    frames->crop = settings.keepProportions != 0;
    frames->detail = settings.detail;
    frames->fallbackDir = fallbackDir;
    frames->fallback = false;
    frames->settled = false;
    frames->note.clear();
    frames->pictures = settings.folder.empty() ? picturesFolder : settings.folder;
    if (frames->pictures.empty()) {
        frames->note = "Windows names no Pictures folder";
        return BeginFallback(frames);
    }
    // The library's path limit holds for the folder too (4,095 bytes of
    // UTF-8: 1,365 UTF-16 units in any script, as README-windows.txt says).
    constexpr size_t kLibraryMaxPath = 4096;  // the core library's, with the NUL
    if (frames->pictures.size() >= kLibraryMaxPath) {
        frames->note = "the folder's path is longer than 1365 UTF-16 units (4095 bytes of UTF-8)";
        return BeginFallback(frames);
    }
    return Begin(frames, frames->pictures.c_str(), fallbackDir) || BeginFallback(frames);
}

void RenderFrame(FrameSource* frames) {
    if (!frames->running) return;
    if (frames->memory != nullptr) frames->memory->drawn = false;
    frames->session->Render();
    ++frames->frames;
    CheckForFallback(frames);
}

const MemoryTexture* MemoryFrame(const FrameSource* frames) {
    const MemoryDevice* memory = frames->memory.get();
    return memory != nullptr && memory->drawn ? memory->drawnTexture : nullptr;
}

void StopFrames(FrameSource* frames) {
    if (frames->session != nullptr) {
        const Session::LibraryStats stats = frames->session->libraryStats();
        frames->entries = stats.entries;
        frames->shown = stats.shown;
        frames->walkMs = stats.walkMs;
    }
    const int64_t stopping = MonotonicMs();
    if (frames->running) frames->session->Stop();
    frames->running = false;
    frames->stopMs = static_cast<double>(MonotonicMs() - stopping);
}

void UnloadFrames(FrameSource* frames) {
    if (frames->running) StopFrames(frames);
    const int64_t unloading = MonotonicMs();
    frames->session.reset();
    frames->memory.reset();
    frames->unloadMs = static_cast<double>(MonotonicMs() - unloading);
}

}  // namespace tp::saver
