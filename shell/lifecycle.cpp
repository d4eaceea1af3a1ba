// The start, frame and stop sequences, in the order the host boundary fixes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/thread.h"
#include "shell/device/host_device.h"
#include "shell/frame_pool.h"
#include "shell/kernels.h"
#include "shell/state.h"
#include "textures/decode_ahead.h"
#include "tidepool/host.h"

namespace tp {

void SaverLoad(SaverState& s, const Tunables& tunables, const Platform& platform) {
    // The pool's threads and locks stay in place; only its workers go.
    StopFramePool(s.pool);
    s.shell = ShellState{};
    s.detail = DetailState{};
    s.tunables = tunables;
    s.targets = RenderTargets{};
    s.motion = MotionState{};
    s.compose = ComposeState{};
    s.textures = TextureState{};
    s.platformState = PlatformState{};
    s.platform = platform;
    if (s.platform.context == nullptr) s.platform.context = &s.platformState;
    s.textures.slots.platform = &s.platform;
    s.owner.store(0);
    s.refusalLogged.store(false);
}

void SaverUnload(SaverState& s) {
    StopFramePool(s.pool);
    EndDecodeAhead(s.textures.decodeAhead);
    FreeLibrary(&s.textures.library);
    FreeSlots(s.textures.slots);
    std::free(s.shell.moduleDirectory);
    s.shell.moduleDirectory = nullptr;
    SaverUsePictureFolder(s, nullptr);
    ReleaseHostDevice(s.hostDevice);
    s.hostDevice = nullptr;
}

bool SaverCallFromOwner(SaverState& s, const char* entry) {
    const uint64_t me = CurrentThreadId();
    uint64_t owner = 0;
    if (s.owner.compare_exchange_strong(owner, me) || owner == me) return true;
    if (!s.refusalLogged.exchange(true)) {
        std::fprintf(stderr,
                     "tidepool: %s called from a second thread; the core runs on one thread, "
                     "so such calls are refused\n",
                     entry);
    }
    return false;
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
FramePixels FramePixelsOf(const TextureSlots& slots, int imageLog2, const RenderTargets& targets,
                          const LockedFrame& locked) {
    FramePixels frame;
    frame.image = reinterpret_cast<const uint32_t*>(slots.pixels[0]);
    frame.imageLog2 = imageLog2;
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
bool ScanPictureFolder(TextureState& textures, const char* folder) {
    textures.imageFolder[0] = '\0';
    ScanImageFolder(textures.slots, folder);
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

void SaverUseCrop(SaverState& s, bool crop) {
    s.shell.cropToView = crop;
    ApplyFit(s);
}

void SaverUsePictureFolder(SaverState& s, const char* folder) {
    std::free(s.shell.pictureFolder);
    s.shell.pictureFolder = folder != nullptr && *folder != '\0' ? CopyHostString(folder) : nullptr;
}

int32_t SaverCreate(SaverState& s, const HostProperties* properties) {
    return SaverCreateOn(s, properties, nullptr);
}

int32_t SaverCreateOn(SaverState& s, const HostProperties* properties, Device* device) {
    if (properties == nullptr) return kCreateWithoutRecord;
    std::free(s.shell.moduleDirectory);
    s.shell.moduleDirectory = CopyHostString(properties->addonDirectory);
    s.tunables.baseWidth = 512;
    s.tunables.baseHeight = 512;
    s.shell.viewWidth = properties->viewWidth;
    s.shell.viewHeight = properties->viewHeight;
    ReleaseHostDevice(s.hostDevice);
    s.hostDevice = device != nullptr ? nullptr : DeviceFromHost(properties->device);
    s.shell.device = device != nullptr ? device : s.hostDevice;
    ApplyFit(s);
    return 0;
}

int32_t SaverBegin(SaverState& s) {
    ShellState& shell = s.shell;
    TextureState& textures = s.textures;
    StopDecodeAhead(textures.decodeAhead);  // a run's worker never outlives it
    EndLibraryWalk(textures.library);       // nor does its walk
    // Any failed start, this one included, leaves no run active. Targets
    // still held stay until Stop or the next start releases them.
    shell.running = false;
    if (shell.device == nullptr) return 0;

    const Platform& platform = s.platform;
    platform.seedRandom(platform.context, platform.tickMs(platform.context));

    // The image folder (a host's own picture folder, or the one below the
    // module directory); one that cannot be formed scans as empty.
    const bool formed = shell.pictureFolder != nullptr
                            ? ScanPictureFolder(textures, shell.pictureFolder)
                            : SaverScanImageFolder(s, shell.moduleDirectory);
    const char* scanned =
        shell.pictureFolder != nullptr ? shell.pictureFolder : textures.imageFolder;
    // The in-process library: the catalogue first, then the rest of the
    // folder's pictures. It draws nothing, so the start's draws stay.
    if (textures.libraryMode) {
        BeginLibrary(&textures.library, platform, &textures.slots, formed ? scanned : nullptr,
                     textures.libraryInBackground);
    }

    const uint32_t r = static_cast<uint32_t>(platform.drawRandom(platform.context));
    platform.seedRandom(
        platform.context,
        static_cast<uint32_t>(platform.calendarSeconds(platform.context)) + r % 256u);

    // Any targets still held (an active run, a failed start) are released
    // inside CreateRenderTargets before new ones are made.
    DetailState& detail = s.detail;
    detail.resizePending = false;
    if (!CreateRenderTargets(s.targets, shell.device, s.tunables, detail.frameWidth,
                             detail.frameHeight)) {
        EndLibraryWalk(textures.library);
        return 0;
    }

    UseKernels(s, KernelsFor(SimdPathForStart()));
    textures.slots.bottomUp = textures.upright;
    textures.slots.size = int32_t{1} << detail.imageLog2;
    PrepareCompose(s.compose, detail.imageLog2);
    detail.threadsInUse =
        FrameThreadsFor(detail.threads, s.targets.targetWidth, s.targets.targetHeight);
    StartFramePool(s.pool, detail.threadsInUse);
    RecordStartTick(s.motion.clock, platform);
    DrawBehaviourSeeds(s.motion.seeds, s.tunables.rotationRate, platform);
    shell.running = true;
    // After the last of the start's draws: the next one is a pick.
    StartPicks(textures);
    return 1;
}

// One frame's data flow. The warp float mode brackets the grid and the
// feedback weights and is left before the targets are locked; the
// composition runs in the caller's mode again.
int32_t SaverRender(SaverState& s) {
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
                StartFramePool(s.pool, threads);
                detail.threadsInUse = threads;
            }
        }
    }
    const uint32_t frame = ++s.shell.frameCounter;
    const float frameDelta = AdvanceClock(s.motion.clock, s.platform);
    AdvanceImageCycle(s.textures, s.shell.device, s.tunables, s.motion.clock.smoothedClock);
    AdvanceAnimationTime(s.motion.clock, s.tunables, frameDelta);
    if (s.textures.slots.pixels[0] != nullptr) {
        BuildFrameInWarpFloatMode(s.motion, s.compose, s.tunables, s.targets.targetWidth,
                                  s.targets.targetHeight);
        LockedFrame locked = LockFrameTargets(s.targets, frame);
        FrameBlocks blocks;
        if (PrepareFrameBlocks(
                s.compose, s.motion.grid,
                FramePixelsOf(s.textures.slots, s.detail.imageLog2, s.targets, locked), s.tunables,
                &blocks)) {
            ComposeOnPool(s.pool, blocks);
        }
        UnlockFrameTargets(locked);
    }
    return PresentFrame(s.shell.device, s.targets, frame, s.shell.viewWidth, s.shell.viewHeight);
}

bool SaverScanImageFolder(SaverState& s, const char* moduleDirectory) {
    TextureState& textures = s.textures;
    if (!FormImageFolder(moduleDirectory != nullptr ? moduleDirectory : "", textures.imageFolder)) {
        ClearCatalogue(textures.slots);
        return false;
    }
    ScanImageFolder(textures.slots, textures.imageFolder);
    return true;
}

void SaverUseLibrary(SaverState& s, bool walkInBackground) {
    s.textures.libraryMode = true;
    s.textures.libraryInBackground = walkInBackground;
}

void SaverLetPicksWait(SaverState& s, bool wait) {
    s.textures.picksWait = wait;
}

void SaverUseUprightPictures(SaverState& s, bool upright) {
    s.textures.upright = upright;
}

const char* SaverSetFrameSize(SaverState& s, int32_t width, int32_t height) {
    if (const char* refusal = FrameSizeRefusal(width, height)) return refusal;
    DetailState& detail = s.detail;
    detail.frameWidth = width;
    detail.frameHeight = height;
    detail.resizePending =
        s.shell.running && (width != s.targets.targetWidth || height != s.targets.targetHeight);
    return nullptr;
}

const char* SaverSetSlotSize(SaverState& s, int32_t size) {
    const int log2 = ImageLog2Of(size);
    if (log2 < 0) return "a slot's side is 256, 512, 1024 or 2048 pixels";
    if (log2 == s.detail.imageLog2) return nullptr;
    const TextureSlots& slots = s.textures.slots;
    for (const void* allocation : slots.allocation) {
        if (allocation != nullptr) return "the slot size is set before the first start";
    }
    s.detail.imageLog2 = log2;
    return nullptr;
}

const char* SaverSetThreads(SaverState& s, int32_t threads) {
    if (threads < 0 || threads > kMaxFrameThreads)
        return "the thread count is 0 (what the frame can use) to 64";
    s.detail.threads = threads;
    return nullptr;
}

void SaverStop(SaverState& s) {
    StopFramePool(s.pool);
    StopDecodeAhead(s.textures.decodeAhead);
    EndLibraryWalk(s.textures.library);
    ReleaseRenderTargets(s.targets);
    s.shell.running = false;
}

}  // namespace tp
