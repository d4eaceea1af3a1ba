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

namespace tp {

struct ShellState {
    Device* device = nullptr;  // the host's device; never referenced or released by us
    int32_t viewWidth = 0;     // output size, only the quad uses it
    int32_t viewHeight = 0;
    char* moduleDirectory = nullptr;  // our copy of the host's addonDirectory; null reads as ""
    // In-process hosts only: the picture folder shown instead of the one
    // below moduleDirectory (our own copy; null for none).
    char* pictureFolder = nullptr;
    bool running = false;       // a successful BeginSaver since load or the last Stop
    uint32_t frameCounter = 0;  // advanced at the start of every frame, wraps
};

struct SaverState {
    ShellState shell;       // host boundary and lifecycle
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

// For the in-process API.
const Tunables& SaverTunables();
// Picks come from the picture library from the next start on.
void SaverUseLibrary(bool walkInBackground);
// Whether a pick waits for its picture's decode ahead (TextureState::picksWait).
void SaverLetPicksWait(bool wait);
PictureLibrary* SaverLibrary();  // null until a library start
// What a start does with the folder: forms the image folder below
// moduleDirectory (null reads as "") and scans it into the catalogue. When
// the folder cannot be formed, it clears the catalogue and returns false.
bool SaverScanImageFolder(const char* moduleDirectory);
// The image folder and the catalogue as the last scan left them.
const TextureState& SaverTextures();

}  // namespace tp
