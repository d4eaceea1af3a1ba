// SaverState: all of the module's state, one module-level instance from
// library load to unload. Each subsystem owns its sub-record.
#pragma once

#include <cstdint>

#include "motion/clock.h"
#include "motion/warp_grid.h"
#include "shell/device/device.h"
#include "shell/render_targets.h"
#include "shell/tunables.h"
#include "textures/catalogue.h"
#include "textures/cycle.h"
#include "textures/slots.h"
#include "warper/compose.h"

namespace tp {

struct ShellState {
    Device* device = nullptr;  // the host's device; never referenced or released by us
    int32_t viewWidth = 0;     // output size, only the quad uses it
    int32_t viewHeight = 0;
    char* addonDirectory = nullptr;  // our own copy; null reads as ""
    bool running = false;            // a successful BeginSaver since load or the last Stop
    uint32_t frameCounter = 0;       // advanced at the start of every frame, wraps
};

struct MotionState {
    FrameClock clock;          // smoothed clock and animation time
    BehaviourSeeds seeds;      // redrawn at every start
    WarpFrameParams params{};  // per-frame scalars of the mode formulas
    ModeWeights weights{};     // this frame's mode weights
    FloatMode floatMode{};     // saved by BuildWarpGrid, restored by ComposeFrame
    WarpGrid grid{};           // the warp field, rebuilt each frame that has an image
    // The node loop of this run's instruction-set path, chosen at every start.
    NodeLoop nodeLoop = EvaluateNodesBaseline;
};

struct TextureState {
    TextureSlots slots;                       // four image slots and the catalogue
    ImageCycle cycle;                         // hold / cross-fade schedule
    char imageFolder[kImageFolderSize] = {};  // rebuilt at every start
};

struct SaverState {
    ShellState shell;       // host boundary and lifecycle
    Tunables tunables;      // fixed settings
    RenderTargets targets;  // the two CPU-written textures
    MotionState motion;     // subsystem 2
    ComposeState compose;   // subsystem 3
    TextureState textures;  // subsystem 4
};

extern SaverState gSaver;

// Library load: every field to its initial value.
void SaverLoad();
// Library unload: the slots and the catalogue, then addonDirectory. Render
// targets are not released here; only Stop does that.
void SaverUnload();

// The lifecycle behind the exports (also callable in-process).
int32_t SaverCreate(const void* properties);
int32_t SaverBegin();
int32_t SaverRender();
void SaverStop();

}  // namespace tp
