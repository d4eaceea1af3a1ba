// Writes one line per frame, "run frame digest", for a fixed set of runs on
// the bundled pictures under the record-mode clock: the tick reads 0 while
// the module starts and k * 1000 / fps at frame k, the calendar time reads
// the seed. The digest is 64-bit FNV-1a of the presented target's bytes.
//
// With --generated the slots get pictures this tool makes from each file's
// name instead of the decoder's, with no decode ahead: builds whose decoders
// differ (GdkPixbuf, the Windows Imaging Component) then start from the same
// slot pixels, so the lists compare the cores alone.
//
// With --dump RUN FRAMES the tool writes, for that run's first FRAMES
// frames alone, every stage of each frame instead: the clock, the seeds,
// the motion parameters and weights, each grid node, the blend weights, the
// catalogue and the pick, the slot pixels and the shown frame, floats in
// hexadecimal. Two builds' dumps differ first where their arithmetic does.
//
// --paths lists the pixel paths (TIDEPOOL_SIMD values) this build runs here.
//
// usage: frame_digests [--generated] [--dump RUN FRAMES] OUTPUT [SOURCE_DIR]
//        frame_digests --paths
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/state.h"
#include "simd/simd.h"
#include "tests/support/fake_device.h"
#include "tests/support/scripted_platform.h"
#include "textures/decode_ahead.h"
#include "textures/image_decoder.h"
#include "textures/texture_from_file.h"
#include "tidepool/embed.h"
#include "tidepool/host.h"

namespace tp {
namespace {

bool gGenerated = false;
const char* gDumpRun = nullptr;  // --dump: the run, and how many of its frames
int gDumpFrames = 0;

const char* BaseName(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    return name;
}

// A picture of side x side made from the file's name alone (not its
// folder, whose form differs between systems): smooth ramps and a
// hashed speckle, so that every warp, mix and filter has detail to show.
MemoryTexture* GeneratedPicture(const char* path, uint32_t side) {
    const char* name = BaseName(path);
    uint32_t key = 2166136261u;
    for (const char* c = name; *c != '\0'; ++c) key = (key ^ static_cast<uint8_t>(*c)) * 16777619u;
    MemoryTexture* picture = MemoryTexture::Create(side, side);
    if (picture == nullptr) return nullptr;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ key;
            h = (h ^ (h >> 13)) * 0x5bd1e995u;
            const uint32_t r = (x * 255u / side + (key & 0xffu)) & 0xffu;
            const uint32_t g = (y * 255u / side + ((key >> 8) & 0xffu)) & 0xffu;
            const uint32_t b = (h >> 24) & 0xffu;
            picture->pixels[size_t{y} * side + x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    return picture;
}

}  // namespace

// The tool's own stand-in for the build's decoder entry, the device
// contract's and the picks' route (the core's copies in decoder_entry.cpp
// are then not linked): the generated pictures, or the decoder's as that
// entry gives them.
DeviceResult CreateTextureFromFileEx(Device*, const char* path, uint32_t width, uint32_t height,
                                     uint32_t, uint32_t, Format format, Pool, uint32_t, uint32_t,
                                     uint32_t, void*, void*, Texture** texture) {
    *texture = nullptr;
    if (format == Format::A8R8G8B8) {
        if (!gGenerated) {
            *texture = DecodeImageFile(path, width, height, DecodeLimits{});
        } else if (width == height) {
            *texture = GeneratedPicture(path, width);
        }
    }
    return *texture != nullptr ? kDeviceOk : kDeviceFail;
}

Texture* DecodePicture(Device*, const char* path, int32_t size, bool libraryFormats,
                       float cropAspect) {
    const auto side = static_cast<uint32_t>(size);
    if (gGenerated) return GeneratedPicture(path, side);
    DecodeLimits limits;
    limits.libraryFormats = libraryFormats;
    limits.cropAspect = cropAspect;
    return DecodeImageFile(path, side, side, limits);
}

namespace {

struct Run {
    const char* name;
    int64_t seed;
    int32_t quality;  // 1: 256 x 256 targets, 0: 512 x 512
    uint8_t bilinear;
    int frames;
    // In-process detail: frames of width x height (0: the quality level's),
    // pictures of slot x slot texels, and the frame threads.
    int32_t width = 0, height = 0;
    int32_t slot = 256;
    int32_t threads = 1;
};

// At 10 frames a second, 300 frames reach past the first cross-fade (20 s
// hold, 5 s fade).
constexpr int kFps = 10;
constexpr Run kRuns[] = {
    {"seed7-256", 7, 1, 1, 300},
    {"seed11-256", 11, 1, 1, 300},
    {"seed23-256", 23, 1, 1, 300},
    {"seed7-256-nearest", 7, 1, 0, 300},
    {"seed11-512", 11, 0, 1, 300},
    // Past the first cross-fade at other sizes and N, on several threads.
    {"seed7-640x360-n1024", 7, 1, 1, 260, 640, 360, 1024, 3},
    {"seed11-4097x5-n2048", 11, 1, 1, 260, 4097, 5, 2048, 2},
    {"seed23-200x300-n512-nearest", 23, 1, 0, 260, 200, 300, 512, 1},
};

uint64_t Fnv1aBytes(const void* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325u;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3u;
    }
    return h;
}

uint64_t Fnv1a(const uint32_t* pixels, size_t count) {
    return Fnv1aBytes(pixels, count * 4u);
}

void DumpFloats(FILE* out, const char* label, const float* values, size_t count) {
    std::fprintf(out, "%s", label);
    for (size_t i = 0; i < count; ++i) std::fprintf(out, " %a", static_cast<double>(values[i]));
    std::fprintf(out, "\n");
}

// Every stage of frame k of the live session, in the order the frame takes them.
void DumpFrame(FILE* out, int k, uint64_t shown) {
    const SaverState* core = LiveSessionState();
    if (core == nullptr) return;
    std::fprintf(out, "-- frame %d\n", k);
    const MotionState& m = core->motion;
    const FrameClock& c = m.clock;
    std::fprintf(out, "clock start %u smoothed %a previous %a time %a\n", c.startTick,
                 static_cast<double>(c.smoothedClock), static_cast<double>(c.previousClock),
                 static_cast<double>(c.animationTime));
    const BehaviourSeeds& s = m.seeds;
    const float phases[] = {s.phaseA, s.phaseB, s.phaseC, s.phaseD};
    DumpFloats(out, "seeds phases", phases, 4);
    DumpFloats(out, "seeds rates", s.waveTimeRate, 4);
    DumpFloats(out, "seeds freqX", s.waveFreqX, 4);
    DumpFloats(out, "seeds freqY", s.waveFreqY, 4);
    DumpFloats(out, "seeds wavePhase", s.wavePhase, 4);
    const WarpFrameParams& p = m.params;
    const float params[] = {p.waveTime,      p.waveDivisor,   p.spinAngle,     p.zoomPulse,
                            p.rippleFreq[0], p.rippleFreq[1], p.rippleFreq[2], p.rippleFreq[3],
                            p.pivotA.x,      p.pivotA.y,      p.pivotAngleA,   p.pivotB.x,
                            p.pivotB.y,      p.pivotAngleB};
    DumpFloats(out, "params", params, sizeof params / sizeof params[0]);
    DumpFloats(out, "weights", m.weights.w, kModeCount);
    const ComposeState& compose = core->compose;
    const float mix[] = {compose.feedbackWeight, compose.prevWeight, compose.texelWeight};
    DumpFloats(out, "compose", mix, 3);
    std::fprintf(out, "grid %016" PRIx64 "\n", Fnv1aBytes(&m.grid, sizeof m.grid));
    for (int i = 0; i < kGridColumns; ++i) {
        for (int j = 0; j < kGridRows; ++j) {
            const WarpNode& n = m.grid.node[i][j];
            const float node[] = {n.u, n.uDy, n.uDx, n.uDxDy, n.v, n.vDy, n.vDx, n.vDxDy};
            char label[32];
            std::snprintf(label, sizeof label, "node %d %d", i, j);
            DumpFloats(out, label, node, 8);
        }
    }
    const TextureSlots& slots = core->textures.slots;
    std::fprintf(out, "catalogue");
    for (const ImagePathNode* node = slots.head; node != nullptr; node = node->next) {
        std::fprintf(out, " %s", BaseName(node->path));
    }
    std::fprintf(out, "\npick %s\n", BaseName(core->textures.draw.path));
    for (int i = 0; i < kSlotCount; ++i) {
        const size_t bytes = slots.pixels[i] != nullptr
                                 ? size_t{4} * static_cast<size_t>(slots.width[i]) *
                                       static_cast<size_t>(slots.height[i])
                                 : 0;
        std::fprintf(out, "slot %d %dx%d %016" PRIx64 "\n", i, slots.width[i], slots.height[i],
                     Fnv1aBytes(slots.pixels[i], bytes));
    }
    std::fprintf(out, "shown %016" PRIx64 "\n", shown);
}

// The texture of the last draw in the log, or null.
const test::FakeTexture* DrawnTexture(const test::FakeDevice& device) {
    int texture = -1;
    bool drawn = false;
    for (const test::DeviceCall& call : device.calls) {
        if (call.op == "SetTexture") texture = call.texture;
        if (call.op == "DrawPrimitiveUP") drawn = true;
    }
    return drawn && texture >= 0 ? device.TextureById(texture) : nullptr;
}

bool Record(const Run& run, const std::string& moduleDirectory, FILE* out) {
    const bool dump = gDumpRun != nullptr;
    if (dump && std::strcmp(gDumpRun, run.name) != 0) return true;
    const int frames = dump ? std::min(gDumpFrames, run.frames) : run.frames;
    test::ScriptedPlatform platform;
    platform.seconds = run.seed;
    test::FakeDevice device;
    Tunables tunables;
    tunables.qualityLevel = run.quality;
    tunables.bilinearSampling = run.bilinear;
    bool ok = false;
    {
        Session session(tunables, platform.platform);
        // The test device itself, whatever device back end the build has:
        // the Windows build would take HostProperties::device for a
        // Direct3D 9 device and call through its table.
        session.UseDevice(&device);
        if (run.width > 0) session.SetFrameSize(run.width, run.height);
        session.SetSlotSize(run.slot);
        session.SetThreads(run.threads);
        HostProperties properties{};
        properties.device = static_cast<Device*>(&device);
        properties.viewWidth = 64;
        properties.viewHeight = 36;
        properties.addonDirectory = moduleDirectory.c_str();
        ok = session.Create(properties) == 0 && session.Begin() == 1;
        for (int k = 1; ok && k <= frames; ++k) {
            platform.tick = static_cast<uint32_t>(k * 1000 / kFps);
            device.ClearLog();
            session.Render();
            const test::FakeTexture* shown = DrawnTexture(device);
            const uint64_t digest =
                shown != nullptr ? Fnv1a(shown->pixels.data(), shown->pixels.size()) : 0;
            if (dump) {
                DumpFrame(out, k, digest);
            } else {
                std::fprintf(out, "%s %d %016" PRIx64 "\n", run.name, k, digest);
            }
        }
        session.Stop();
    }
    device.ReleaseEverything();
    if (!ok) std::fprintf(stderr, "frame_digests: %s did not start\n", run.name);
    return ok;
}

}  // namespace
}  // namespace tp

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--paths") == 0) {
        for (tp::SimdPath path : tp::kSimdPaths) {
            if (tp::SimdPathAvailable(path)) std::printf("%s\n", tp::SimdPathName(path));
        }
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--generated") == 0) {
        tp::gGenerated = true;
        // Picks then decode on the host's thread, through the entry above.
        tp::SetDecodeAheadEnabled(false);
        --argc;
        ++argv;
    }
    if (argc > 3 && std::strcmp(argv[1], "--dump") == 0) {
        tp::gDumpRun = argv[2];
        tp::gDumpFrames = std::atoi(argv[3]);
        argc -= 3;
        argv += 3;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr,
                     "usage: frame_digests [--generated] [--dump RUN FRAMES] OUTPUT [SOURCE_DIR]\n"
                     "       frame_digests --paths\n");
        return 2;
    }
    // The module finds its pictures in <directory>/resources/textures.
    const std::string moduleDirectory = argc == 3 ? argv[2] : TIDEPOOL_SOURCE_DIR;
    // Binary, so that a Windows build writes the same bytes (no CR).
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = true;
    for (const tp::Run& run : tp::kRuns) ok = tp::Record(run, moduleDirectory, out) && ok;
    ok = std::fclose(out) == 0 && ok;
    return ok ? 0 : 1;
}
