// Record mode: the module's code runs in-process on a virtual platform, so
// that the same arguments always give the same frames.
//
// Clock: the tick reads 0 throughout the start, and floor(k * 1000 / fps) at
// frame k = 1 ... frames. Calendar time: seed throughout. Generator: the
// original runtime's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "player/frame_stats.h"
#include "player/module_host.h"
#include "player/options.h"
#include "tidepool/tunables.h"

namespace tp::player {

struct RecordSettings {
    long frames = 1;
    double fps = 60.0;
    int64_t seed = 0;
    int width = 1280;
    int height = 720;
    std::string moduleDir;        // handed over as the module's directory
    std::string pictureFolder;    // the pictures (Session::UsePictureFolder); empty: moduleDir's
    Tunables tunables;            // the module's own unless the host asks for others
    FrameStats* stats = nullptr;  // times each frame's render when set
    bool flat = false;            // the module's catalogue, not the picture library
    CoreDetail detail;            // true frames, slot size, threads
};

struct RecordedFrame {
    long index;           // 1-based
    const uint8_t* view;  // R, G, B, width x height
    int width, height;
    uint8_t* target;  // the presented target's own bytes (B, G, R, A), or null
    int targetWidth, targetHeight;
};

// The tick at frame k.
uint32_t RecordTick(long k, double fps);

// Returns false to stop early (without error).
using FrameSink = std::function<bool(const RecordedFrame&)>;

// Load, Create, BeginSaver, the frames, Stop, unload, in a session of its
// own on the virtual platform. Leaves the platform as it found it.
bool RunRecording(const RecordSettings& settings, const FrameSink& sink, std::string* error);

// The whole of --record: files, video, progress bar. Returns the exit code.
int RecordMain(const Options& options);

}  // namespace tp::player
