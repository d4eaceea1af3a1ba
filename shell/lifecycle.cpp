// The start, frame and stop sequences, in the order the host boundary fixes.
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "shell/frame_pool.h"
#include "shell/kernels.h"
#include "shell/state.h"
#include "textures/decode_ahead.h"
#include "tidepool/host.h"

namespace tp {

SaverState gSaver;

namespace {
// The frame's workers: kept out of SaverState, whose reset at load copies
// a fresh record over it, since threads and locks cannot be copied.
FramePool gFramePool;
}  // namespace

void SaverLoad(const Tunables& tunables) {
    StopFramePool(gFramePool);
    gSaver.shell = ShellState{};
    gSaver.detail = DetailState{};
    gSaver.tunables = tunables;
    gSaver.targets = RenderTargets{};
    gSaver.motion = MotionState{};
    gSaver.compose = ComposeState{};
    gSaver.textures = TextureState{};
}

void SaverUnload() {
    StopFramePool(gFramePool);
    EndDecodeAhead();
    FreeLibrary(&gSaver.textures.library);
    FreeSlots(gSaver.textures.slots);
    std::free(gSaver.shell.moduleDirectory);
    gSaver.shell.moduleDirectory = nullptr;
    SaverUsePictureFolder(nullptr);
}

namespace {

// What Create answers a host that passes no record.
constexpr int32_t kCreateWithoutRecord = 4;

// Copies a host string; null reads as "". A failed allocation leaves null,
// which also reads as "".
char* CopyHostString(const char* text) {
    if (text == nullptr) text = "";
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

// Every vector and pixel kernel of a run comes from one path, chosen once at
// its start (TIDEPOOL_SIMD may force one).
void UseKernels(SaverState& s, const Kernels& kernels) {
    s.motion.nodeLoop = kernels.nodeLoop;
    s.compose.kernels = kernels.warp;
    s.textures.slots.blend = kernels.blend;
}

static_assert(kSlotSize == kWarpImageSize && kWarpImageSize == 1 << kMinImageLog2);

// Slot 0 and the locked targets, as the warper draws them.
FramePixels FramePixelsOf(const TextureSlots& slots, const RenderTargets& targets,
                          const LockedFrame& locked) {
    FramePixels frame;
    frame.image = reinterpret_cast<const uint32_t*>(slots.pixels[0]);
    frame.imageLog2 = gSaver.detail.imageLog2;
    frame.imageWidth = slots.width[0];
    frame.imageHeight = slots.height[0];
    frame.imageChangeCount = slots.changeCount;
    frame.previous = locked.previous.bits;
    frame.next = locked.next.bits;
    frame.width = targets.targetWidth;
    frame.height = targets.targetHeight;
    return frame;
}

// A host's own picture folder, scanned as the image folder is, at any
// length: only the folder below the module directory lives in the module's
// fixed buffer.
bool ScanPictureFolder(const char* folder) {
    gSaver.textures.imageFolder[0] = '\0';
    ScanImageFolder(gSaver.textures.slots, folder);
    return true;
}

// The view's shape where the host keeps the pictures' proportions: the
// grid's x extent and u scale, and the cut of the pictures, follow it.
void ApplyFit(SaverState& s) {
    const ShellState& shell = s.shell;
    const bool shaped = shell.cropToView && shell.viewWidth > 0 && shell.viewHeight > 0;
    const float aspect =
        shaped ? static_cast<float>(shell.viewWidth) / static_cast<float>(shell.viewHeight) : 0.0f;
    s.motion.viewAspect = aspect;
    s.textures.slots.cropAspect = aspect;
}

}  // namespace

void SaverUseCrop(bool crop) {
    gSaver.shell.cropToView = crop;
    ApplyFit(gSaver);
}

void SaverUsePictureFolder(const char* folder) {
    std::free(gSaver.shell.pictureFolder);
    gSaver.shell.pictureFolder =
        folder != nullptr && *folder != '\0' ? CopyHostString(folder) : nullptr;
}

int32_t SaverCreate(const HostProperties* properties) {
    return SaverCreateOn(properties, nullptr);
}

int32_t SaverCreateOn(const HostProperties* properties, Device* device) {
    if (properties == nullptr) return kCreateWithoutRecord;
    std::free(gSaver.shell.moduleDirectory);
    gSaver.shell.moduleDirectory = CopyHostString(properties->addonDirectory);
    gSaver.tunables.baseWidth = 512;
    gSaver.tunables.baseHeight = 512;
    gSaver.shell.viewWidth = properties->viewWidth;
    gSaver.shell.viewHeight = properties->viewHeight;
    gSaver.shell.device = device != nullptr ? device : DeviceFromHost(properties->device);
    ApplyFit(gSaver);
    return 0;
}

int32_t SaverBegin() {
    ShellState& shell = gSaver.shell;
    StopDecodeAhead();  // a run's worker never outlives it
    TextureState& textures = gSaver.textures;
    EndLibraryWalk(textures.library);  // nor does its walk
    // Any failed start, this one included, leaves no run active. Targets
    // still held stay until Stop or the next start releases them.
    shell.running = false;
    if (shell.device == nullptr) return 0;

    gPlatform.seedRandom(gPlatform.tickMs());

    // The image folder (a host's own picture folder, or the one below the
    // module directory); one that cannot be formed scans as empty.
    const bool formed = shell.pictureFolder != nullptr
                            ? ScanPictureFolder(shell.pictureFolder)
                            : SaverScanImageFolder(shell.moduleDirectory);
    const char* scanned =
        shell.pictureFolder != nullptr ? shell.pictureFolder : textures.imageFolder;
    // The in-process library: the catalogue first, then the rest of the
    // folder's pictures. It draws nothing, so the start's draws stay.
    if (textures.libraryMode) {
        BeginLibrary(&textures.library, &textures.slots, formed ? scanned : nullptr,
                     textures.libraryInBackground);
    }

    const uint32_t r = static_cast<uint32_t>(gPlatform.drawRandom());
    gPlatform.seedRandom(static_cast<uint32_t>(gPlatform.calendarSeconds()) + r % 256u);

    // Any targets still held (an active run, a failed start) are released
    // inside CreateRenderTargets before new ones are made.
    DetailState& detail = gSaver.detail;
    detail.resizePending = false;
    if (!CreateRenderTargets(gSaver.targets, shell.device, gSaver.tunables, detail.frameWidth,
                             detail.frameHeight)) {
        EndLibraryWalk(textures.library);
        return 0;
    }

    UseKernels(gSaver, KernelsFor(SimdPathForStart()));
    textures.slots.bottomUp = textures.upright;
    textures.slots.size = int32_t{1} << detail.imageLog2;
    PrepareCompose(gSaver.compose, detail.imageLog2);
    detail.threadsInUse =
        FrameThreadsFor(detail.threads, gSaver.targets.targetWidth, gSaver.targets.targetHeight);
    StartFramePool(gFramePool, detail.threadsInUse);
    RecordStartTick(gSaver.motion.clock);
    DrawBehaviourSeeds(gSaver.motion.seeds, gSaver.tunables.rotationRate);
    shell.running = true;
    // After the last of the start's draws: the next one is a pick.
    if (textures.library != nullptr) {
        StartDecodeAhead(textures.slots, *textures.library);
    } else {
        StartDecodeAhead(textures.slots);
    }
    return 1;
}

// One frame's data flow. The warp float mode brackets the grid and the
// feedback weights and is left before the targets are locked; the
// composition runs in the caller's mode again.
int32_t SaverRender() {
    SaverState& s = gSaver;
    if (!s.shell.running || s.shell.device == nullptr) return 0;

    SetFrameState(s.shell.device);
    // A new frame size: the targets change before the frame, from the one
    // shown last, so that the trails carry on. Should they not be had, the
    // run keeps its size.
    if (s.detail.resizePending) {
        s.detail.resizePending = false;
        DetailState& detail = s.detail;
        if (ResizeRenderTargets(s.targets, s.shell.device, detail.frameWidth, detail.frameHeight,
                                s.shell.frameCounter)) {
            // A window grown to a large size gets the workers it can use
            // (and a shrunk one gives them back); only such a frame starts
            // or joins threads.
            const int32_t threads =
                FrameThreadsFor(detail.threads, detail.frameWidth, detail.frameHeight);
            if (threads != detail.threadsInUse) {
                StartFramePool(gFramePool, threads);
                detail.threadsInUse = threads;
            }
        }
    }
    const uint32_t frame = ++s.shell.frameCounter;
    const float frameDelta = AdvanceClock(s.motion.clock);
    AdvanceImageCycle(s.textures, s.shell.device, s.tunables, s.motion.clock.smoothedClock);
    AdvanceAnimationTime(s.motion.clock, s.tunables, frameDelta);
    if (s.textures.slots.pixels[0] != nullptr) {
        BuildFrameInWarpFloatMode(s.motion, s.compose, s.tunables, s.targets.targetWidth,
                                  s.targets.targetHeight);
        LockedFrame locked = LockFrameTargets(s.targets, frame);
        FrameBlocks blocks;
        if (PrepareFrameBlocks(s.compose, s.motion.grid,
                               FramePixelsOf(s.textures.slots, s.targets, locked), s.tunables,
                               &blocks)) {
            ComposeOnPool(gFramePool, blocks);
        }
        UnlockFrameTargets(locked);
    }
    return PresentFrame(s.shell.device, s.targets, frame, s.shell.viewWidth, s.shell.viewHeight);
}

bool SaverScanImageFolder(const char* moduleDirectory) {
    TextureState& textures = gSaver.textures;
    if (!FormImageFolder(moduleDirectory != nullptr ? moduleDirectory : "", textures.imageFolder)) {
        ClearCatalogue(textures.slots);
        return false;
    }
    ScanImageFolder(textures.slots, textures.imageFolder);
    return true;
}

const TextureState& SaverTextures() {
    return gSaver.textures;
}

const Tunables& SaverTunables() {
    return gSaver.tunables;
}

void SaverUseLibrary(bool walkInBackground) {
    gSaver.textures.libraryMode = true;
    gSaver.textures.libraryInBackground = walkInBackground;
}

void SaverUseUprightPictures(bool upright) {
    gSaver.textures.upright = upright;
}

void SaverLetPicksWait(bool wait) {
    gSaver.textures.picksWait = wait;
}

PictureLibrary* SaverLibrary() {
    return gSaver.textures.library;
}

const char* SaverSetFrameSize(int32_t width, int32_t height) {
    if (const char* refusal = FrameSizeRefusal(width, height)) return refusal;
    DetailState& detail = gSaver.detail;
    detail.frameWidth = width;
    detail.frameHeight = height;
    detail.resizePending = gSaver.shell.running && (width != gSaver.targets.targetWidth ||
                                                    height != gSaver.targets.targetHeight);
    return nullptr;
}

const char* SaverSetSlotSize(int32_t size) {
    const int log2 = ImageLog2Of(size);
    if (log2 < 0) return "a slot's side is 256, 512, 1024 or 2048 pixels";
    if (log2 == gSaver.detail.imageLog2) return nullptr;
    const TextureSlots& slots = gSaver.textures.slots;
    for (const void* allocation : slots.allocation) {
        if (allocation != nullptr) return "the slot size is set before the first start";
    }
    gSaver.detail.imageLog2 = log2;
    return nullptr;
}

const char* SaverSetThreads(int32_t threads) {
    if (threads < 0 || threads > kMaxFrameThreads)
        return "the thread count is 0 (what the frame can use) to 64";
    gSaver.detail.threads = threads;
    return nullptr;
}

int32_t SaverThreadsInUse() {
    return gSaver.detail.threadsInUse;
}

void SaverStop() {
    StopFramePool(gFramePool);
    StopDecodeAhead();
    EndLibraryWalk(gSaver.textures.library);
    ReleaseRenderTargets(gSaver.targets);
    gSaver.shell.running = false;
}

}  // namespace tp
