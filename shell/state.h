// SaverState: the core as one context object.
#pragma once

#include <atomic>
#include <cstdint>

#include "motion/warp_grid.h"
#include "shell/frame_pool.h"
#include "shell/render_targets.h"
#include "textures/cycle.h"
#include "tidepool/device.h"
#include "tidepool/host.h"
#include "tidepool/platform.h"
#include "tidepool/tunables.h"
#include "warper/compose.h"
#include "warper/image_size.h"

namespace tp {

struct ShellState {
    Device* device = nullptr;  // the host's device; never referenced or released by us
    int32_t viewWidth = 0;     // output size, only the quad uses it
    int32_t viewHeight = 0;
    char* moduleDirectory = nullptr;  // our copy of the host's addonDirectory; null reads as ""
    // In-process hosts only: the picture folder shown instead of the one
    // below moduleDirectory (our own copy; null for none).
    char* pictureFolder = nullptr;
    // In-process hosts only: pictures cut to the view's shape, and the warp
    // space shaped like the view (Session::UseFit).
    bool cropToView = false;
    bool running = false;       // a successful BeginSaver since load or the last Stop
    uint32_t frameCounter = 0;  // advanced at the start of every frame, wraps
};

// The core: all of the module's state from library load to unload, one
// context per owner (the exports keep one, each Session its own). Each
// subsystem defines its own record; only the lifecycle reads and writes this
// one and hands each subsystem its parts.

// The in-process core's frame size, image size N and thread count. The
// module never changes them: its targets come from the quality level, its
// slots are 256 x 256 and it draws on the host's thread alone.
struct DetailState {
    int32_t frameWidth = 0;  // 0 x 0: the size the quality level gives
    int32_t frameHeight = 0;
    bool resizePending = false;  // a new size for the targets of the run under way
    int imageLog2 = kMinImageLog2;
    int32_t threads = 0;  // 0: what the frame can use
    int32_t threadsInUse = 1;
};

struct SaverState {
    ShellState shell;       // host boundary and lifecycle
    DetailState detail;     // in-process frame size, N and threads
    Tunables tunables;      // fixed settings
    RenderTargets targets;  // the two CPU-written textures
    MotionState motion;     // clock, seeds and the warp field
    ComposeState compose;   // frame composition
    TextureState textures;  // image slots, catalogue and cycle
    // The frame's workers: never copied over at load, since threads and
    // locks cannot be; only stopped.
    FramePool pool;
    // The platform in force from load to unload, and the state its clock and
    // generator keep when the host gives no context of its own.
    Platform platform;
    PlatformState platformState;
    Device* hostDevice = nullptr;  // what DeviceFromHost made of the host's device
    // The thread the calls come from: the first caller's; calls from any
    // other are refused (and the first refusal is logged).
    std::atomic<uint64_t> owner{0};
    std::atomic<bool> refusalLogged{false};
};

// The exports' core, from library load to unload (tests drive it directly).
SaverState& ModuleState();
// The live Session's core, or null (tests look inside).
SaverState* LiveSessionState();

// Library load: every field to its initial value (the tunables to these) on
// this platform (its null context: the state's own).
void SaverLoad(SaverState& s, const Tunables& tunables, const Platform& platform);
// Library unload: the slots and the catalogue, then moduleDirectory. Render
// targets are not released here; only Stop does that.
void SaverUnload(SaverState& s);
// True when the call comes from the state's thread (the first caller's).
// Otherwise logs one line, the first time, naming `entry`, and the caller
// returns its failure value and changes nothing.
bool SaverCallFromOwner(SaverState& s, const char* entry);

// The lifecycle behind the exports (also callable in-process).
int32_t SaverCreate(SaverState& s, const HostProperties* properties);
// The same on a device of the host's own (null: the one properties names).
int32_t SaverCreateOn(SaverState& s, const HostProperties* properties, Device* device);
// From the next start on, pictures come from `folder` instead of the image
// folder below the module directory; null or "" goes back to that one.
void SaverUsePictureFolder(SaverState& s, const char* folder);
int32_t SaverBegin(SaverState& s);
int32_t SaverRender(SaverState& s);
void SaverStop(SaverState& s);

// For the in-process API. Each refuses a value it cannot take with the
// reason (static text) and changes nothing; null when it took it.
// The frame size applies from the next frame of a run (the previous frame
// resampled, so the trails carry on) or from the next start.
const char* SaverSetFrameSize(SaverState& s, int32_t width, int32_t height);
// N, from the first start on; refused once a start has placed pictures.
const char* SaverSetSlotSize(SaverState& s, int32_t size);
// Frame threads from the next start on (0: what the frame can use).
const char* SaverSetThreads(SaverState& s, int32_t threads);
// Crop (true) or squeeze (false, the module's look); in force at once for
// the grid, from the next pick on for the pictures.
void SaverUseCrop(SaverState& s, bool crop);
// Picks come from the picture library from the next start on.
void SaverUseLibrary(SaverState& s, bool walkInBackground);
// Whether a pick waits for its picture's decode ahead (TextureState::picksWait).
void SaverLetPicksWait(SaverState& s, bool wait);
// From the next start on, pictures show upright (see Session::UseUprightPictures).
void SaverUseUprightPictures(SaverState& s, bool upright);
// What a start does with the folder: forms the image folder below
// moduleDirectory (null reads as "") and scans it into the catalogue. When
// the folder cannot be formed, it clears the catalogue and returns false.
bool SaverScanImageFolder(SaverState& s, const char* moduleDirectory);

}  // namespace tp
