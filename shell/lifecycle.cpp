// The start, frame and stop sequences, in the order the host boundary fixes.
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "shell/state.h"
#include "textures/decode_ahead.h"
#include "tidepool/host.h"

namespace tp {

SaverState gSaver;

void SaverLoad() {
    gSaver.shell = ShellState{};
    gSaver.tunables = Tunables{};
    gSaver.targets = RenderTargets{};
    gSaver.motion = MotionState{};
    gSaver.compose = ComposeState{};
    gSaver.textures = TextureState{};
}

void SaverUnload() {
    StopDecodeAhead();
    FreeSlots();
    std::free(gSaver.shell.addonDirectory);
    gSaver.shell.addonDirectory = nullptr;
}

namespace {

// Copies a host string; null reads as "". A failed allocation leaves null,
// which also reads as "".
char* CopyHostString(const char* text) {
    if (text == nullptr) text = "";
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

}  // namespace

int32_t SaverCreate(const void* record) {
    if (record == nullptr) return 4;
    const auto* properties = static_cast<const HostProperties*>(record);
    std::free(gSaver.shell.addonDirectory);
    gSaver.shell.addonDirectory = CopyHostString(properties->addonDirectory);
    gSaver.tunables.baseWidth = 512;
    gSaver.tunables.baseHeight = 512;
    gSaver.shell.viewWidth = properties->viewWidth;
    gSaver.shell.viewHeight = properties->viewHeight;
    gSaver.shell.device = DeviceFromHost(properties->device);
    return 0;
}

int32_t SaverBegin() {
    ShellState& shell = gSaver.shell;
    StopDecodeAhead();  // a run's worker never outlives it
    if (shell.device == nullptr) return 0;

    gPlatform.seedRandom(gPlatform.tickMs());

    // The image folder; one that cannot be formed scans as empty.
    char* folder = gSaver.textures.imageFolder;
    if (FormImageFolder(shell.addonDirectory != nullptr ? shell.addonDirectory : "",
                        gSaver.textures.imageFolder)) {
        ScanImageFolder(folder);
    } else {
        ClearCatalogue();
    }

    const uint32_t r = static_cast<uint32_t>(gPlatform.drawRandom());
    gPlatform.seedRandom(static_cast<uint32_t>(gPlatform.calendarSeconds()) + r % 256u);

    // Any targets still held (an active run, a failed start) are released
    // inside CreateRenderTargets before new ones are made.
    shell.running = false;
    if (!CreateRenderTargets()) return 0;

    RecordStartTick();
    DrawBehaviourSeeds();
    shell.running = true;
    StartDecodeAhead();  // after the last of the start's draws: the next one is a pick
    return 1;
}

int32_t SaverRender() {
    ShellState& shell = gSaver.shell;
    if (!shell.running) return 0;

    SetFrameState();
    ++shell.frameCounter;
    const float frameDelta = AdvanceClock();
    AdvanceImageCycle();
    AdvanceAnimationTime(frameDelta);
    if (gSaver.textures.slots.pixels[0] != nullptr) {
        BuildWarpGrid();  // enters the single-precision float mode
        ComposeFrame();   // leaves it after the feedback weights
    }
    return PresentFrame();
}

void SaverStop() {
    StopDecodeAhead();
    ReleaseRenderTargets();
    gSaver.shell.running = false;
}

}  // namespace tp
