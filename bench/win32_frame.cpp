// The module's frame work as the Windows DLL does it, timed under Wine: the
// warp grid and the composition at 256 x 256, bilinear with the feedback
// blend, on each instruction-set path this CPU offers, with the same
// compiled code the DLL links. Google Benchmark has no build for this
// target, so it times blocks of frames itself and prints their medians.
// Every path runs the same frames, so it also checks that they leave the
// same grid and the same targets, byte for byte; exit status 1 if not.
// Usage: tidepool_frame_timer.exe [blocks [frames per block]]
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_targets.h"
#include "motion/clock.h"
#include "motion/warp_grid.h"
#include "platform/platform.h"
#include "shell/kernels.h"
#include "simd/simd.h"
#include "warper/compose.h"

namespace tp {
namespace {

constexpr int32_t kSize = 256;

double Now() {
    static const double kTicksPerMicrosecond = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1e6;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / kTicksPerMicrosecond;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Times {
    double grid, compose;  // median microseconds per frame
    // What the frames left: the last grid and both targets.
    std::vector<uint8_t> grid_bytes;
    std::vector<uint32_t> pixels;
};

// One path's frames as the module's render step makes them: the grid and
// the feedback weights in the warp float mode, the composition after it.
Times TimePath(SimdPath path, int blocks, int frames, std::vector<uint32_t>& slot) {
    static MotionState motion;
    BenchTargets targets(kSize);
    Tunables tunables;
    tunables.bilinearSampling = 1;
    tunables.motionBlurLevel = 7;
    ComposeState compose;
    const Kernels kernels = KernelsFor(path);
    compose.kernels = kernels.warp;
    motion.nodeLoop = kernels.nodeLoop;
    PlatformState generator;
    const Platform platform = VirtualPlatform(NativePlatform(), &generator);
    platform.seedRandom(platform.context, 12345);
    DrawBehaviourSeeds(motion.seeds, tunables.rotationRate, platform);

    std::vector<double> grid, composition;
    uint32_t frame = 0;
    for (int b = 0; b < blocks; ++b) {
        double gridTime = 0, composeTime = 0;
        for (int f = 0; f < frames; ++f) {
            motion.clock.animationTime = 137.25f + 0.016f * static_cast<float>(f);
            const double t0 = Now();
            BuildFrameInWarpFloatMode(motion, compose, tunables, kSize, kSize);
            const double t1 = Now();
            ComposeFrame(compose, motion.grid, targets.Frame(slot.data(), 0, ++frame), tunables);
            const double t2 = Now();
            gridTime += t1 - t0;
            composeTime += t2 - t1;
        }
        grid.push_back(gridTime / frames);
        composition.push_back(composeTime / frames);
    }
    Times times{Median(grid), Median(composition), {}, targets.pixels[0]};
    const auto* g = reinterpret_cast<const uint8_t*>(&motion.grid);
    times.grid_bytes.assign(g, g + sizeof motion.grid);
    times.pixels.insert(times.pixels.end(), targets.pixels[1].begin(), targets.pixels[1].end());
    return times;
}

}  // namespace
}  // namespace tp

int main(int argc, char** argv) {
    using namespace tp;
    const int blocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    std::mt19937 rng(1);
    std::vector<uint32_t> slot(65536);
    for (uint32_t& p : slot) p = static_cast<uint32_t>(rng());

    // What a start of the DLL would choose here, to show the override reaches it.
    const char* request = std::getenv("TIDEPOOL_SIMD");
    std::printf("TIDEPOOL_SIMD=%s: a start would choose %s\n", request != nullptr ? request : "",
                SimdPathName(SimdPathForStart()));
    std::printf("%dx%d, bilinear + blend, medians of %d blocks of %d frames (us per frame)\n",
                kSize, kSize, blocks, frames);
    double sse2Frame = 0;
    const Times* reference = nullptr;
    static Times results[3];
    bool same = true;
    int index = 0;
    for (const SimdPath path : {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2}) {
        if (!SimdPathAvailable(path)) {
            std::printf("%-6s not available on this CPU\n", SimdPathName(path));
            continue;
        }
        Times& t = results[index++];
        t = TimePath(path, blocks, frames, slot);
        const double frame = t.grid + t.compose;
        if (path == SimdPath::Sse2) sse2Frame = frame;
        std::printf("%-6s grid %8.1f  compose %8.1f (%.2f ns/pixel)  frame %8.1f",
                    SimdPathName(path), t.grid, t.compose, 1000.0 * t.compose / (kSize * kSize),
                    frame);
        if (sse2Frame > 0) std::printf("  %.2f x the sse2 frame's speed", sse2Frame / frame);
        if (reference == nullptr) {
            reference = &t;
        } else if (t.grid_bytes != reference->grid_bytes || t.pixels != reference->pixels) {
            std::printf("  FAIL: not the scalar path's bytes");
            same = false;
        }
        std::printf("\n");
    }
    std::printf(same ? "every path left the same grid and targets\n" : "the paths disagree\n");
    return same ? 0 : 1;
}
