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
// usage: frame_digests [--generated] OUTPUT [SOURCE_DIR]
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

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

// A picture of side x side made from the file's name alone (not its
// folder, whose form differs between systems): smooth ramps and a
// hashed speckle, so that every warp, mix and filter has detail to show.
MemoryTexture* GeneratedPicture(const char* path, uint32_t side) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\') name = c + 1;
    }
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

uint64_t Fnv1a(const uint32_t* pixels, size_t count) {
    uint64_t h = 0xcbf29ce484222325u;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    for (size_t i = 0; i < count * 4u; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3u;
    }
    return h;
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
        for (int k = 1; ok && k <= run.frames; ++k) {
            platform.tick = static_cast<uint32_t>(k * 1000 / kFps);
            device.ClearLog();
            session.Render();
            const test::FakeTexture* shown = DrawnTexture(device);
            const uint64_t digest =
                shown != nullptr ? Fnv1a(shown->pixels.data(), shown->pixels.size()) : 0;
            std::fprintf(out, "%s %d %016" PRIx64 "\n", run.name, k, digest);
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
    if (argc > 1 && std::strcmp(argv[1], "--generated") == 0) {
        tp::gGenerated = true;
        // Picks then decode on the host's thread, through the entry above.
        tp::SetDecodeAheadEnabled(false);
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: frame_digests [--generated] OUTPUT [SOURCE_DIR]\n");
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
