// SaverState: all of the module's state, one module-level instance from
// library load to unload. Each subsystem defines its own record; only the
// lifecycle reads and writes this one and hands each subsystem its parts.
#pragma once

#include <cstdint>

#include "motion/warp_grid.h"
#include "shell/render_targets.h"
#include "textures/cycle.h"
#include "tidepool/device.h"
#include "tidepool/host.h"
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
};

extern SaverState gSaver;

// Library load: every field to its initial value (the tunables to these).
void SaverLoad(const Tunables& tunables = Tunables{});
// Library unload: the slots and the catalogue, then moduleDirectory. Render
// targets are not released here; only Stop does that.
void SaverUnload();

// The lifecycle behind the exports (also callable in-process).
int32_t SaverCreate(const HostProperties* properties);
// The same on a device of the host's own (null: the one properties names).
int32_t SaverCreateOn(const HostProperties* properties, Device* device);
// From the next start on, pictures come from `folder` instead of the image
// folder below the module directory; null or "" goes back to that one.
void SaverUsePictureFolder(const char* folder);
int32_t SaverBegin();
int32_t SaverRender();
void SaverStop();

// For the in-process API. Each refuses a value it cannot take with the
// reason (static text) and changes nothing; null when it took it.
// The frame size applies from the next frame of a run (the previous frame
// resampled, so the trails carry on) or from the next start.
const char* SaverSetFrameSize(int32_t width, int32_t height);
// N, from the first start on; refused once a start has placed pictures.
const char* SaverSetSlotSize(int32_t size);
// Frame threads from the next start on (0: what the frame can use).
const char* SaverSetThreads(int32_t threads);
int32_t SaverThreadsInUse();
const Tunables& SaverTunables();
// Crop (true) or squeeze (false, the module's look); in force at once for
// the grid, from the next pick on for the pictures.
void SaverUseCrop(bool crop);
// Picks come from the picture library from the next start on.
void SaverUseLibrary(bool walkInBackground);
// Whether a pick waits for its picture's decode ahead (TextureState::picksWait).
void SaverLetPicksWait(bool wait);
PictureLibrary* SaverLibrary();  // null until a library start
// From the next start on, pictures show upright (see Session::UseUprightPictures).
void SaverUseUprightPictures(bool upright);
// What a start does with the folder: forms the image folder below
// moduleDirectory (null reads as "") and scans it into the catalogue. When
// the folder cannot be formed, it clears the catalogue and returns false.
bool SaverScanImageFolder(const char* moduleDirectory);
// The image folder and the catalogue as the last scan left them.
const TextureState& SaverTextures();

}  // namespace tp
