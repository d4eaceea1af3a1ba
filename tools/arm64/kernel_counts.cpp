// Runs one pixel kernel of the aarch64 build a given number of times on
// fixed data, for counting the instructions it executes under the emulator
// (tools/arm64-counts): a whole 256 x 256 bilinear, blended composition, or
// the slot mix of two 256 x 256 images.
//
// usage: kernel_counts compose|mix PATH ITERATIONS   (PATH as TIDEPOOL_SIMD takes it)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_targets.h"
#include "shell/kernels.h"
#include "warper/compose.h"

namespace tp {
namespace {

// The image turned by a fifth of a radian and shrunk to about half, as the
// default zoom shows it: every block samples a different stretch of texels.
void FillGrid(WarpGrid& grid, float size) {
    const float period = kImagePeriod;
    const float c = 0.55f * std::cos(0.2f), s = 0.55f * std::sin(0.2f);
    for (int i = 0; i < kGridColumns; ++i) {
        for (int j = 0; j < kGridRows; ++j) {
            const float x = static_cast<float>(i) / kGridSpanColumns;
            const float y = static_cast<float>(j) / kGridSpanRows;
            WarpNode& n = grid.node[i][j];
            n = WarpNode{};
            n.u = period * (0.2f + c * x - s * y);
            n.v = period * (0.3f + s * x + c * y);
            n.uDx = c * period / size;
            n.uDy = -s * period / size;
            n.vDx = s * period / size;
            n.vDy = c * period / size;
        }
    }
}

int Run(bool compose, SimdPath path, int iterations) {
    constexpr int32_t kSize = 256;
    std::mt19937 rng(1);
    std::vector<uint32_t> slot(65536), other(65536), mixed(65536);
    for (uint32_t& p : slot) p = static_cast<uint32_t>(rng());
    for (uint32_t& p : other) p = static_cast<uint32_t>(rng());
    if (!compose) {
        const BlendKernel mix = KernelsFor(path).blend;
        const auto* a = reinterpret_cast<const uint8_t*>(slot.data());
        const auto* b = reinterpret_cast<const uint8_t*>(other.data());
        for (int k = 0; k < iterations; ++k)
            mix(a, b, reinterpret_cast<uint8_t*>(mixed.data()), 65536 * 4, 153, 102);
        return static_cast<int>(mixed[12345] & 1);
    }
    BenchTargets targets(kSize);
    Tunables tunables;
    ComposeState state;
    state.kernels = KernelsFor(path).warp;
    auto grid = std::make_unique<WarpGrid>();
    FillGrid(*grid, static_cast<float>(kSize));
    for (int k = 0; k < iterations; ++k) {
        TakeFeedbackWeights(state, tunables.motionBlurLevel);
        ComposeFrame(state, *grid, targets.Frame(slot.data(), 0, static_cast<uint32_t>(k + 1)),
                     tunables);
    }
    return static_cast<int>(targets.pixels[0][12345] & 1);
}

}  // namespace
}  // namespace tp

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "compose") != 0 && std::strcmp(argv[1], "mix") != 0)) {
        std::fprintf(stderr, "usage: kernel_counts compose|mix PATH ITERATIONS\n");
        return 2;
    }
    const tp::SimdPath path = tp::ChooseSimdPath(argv[2]);
    if (std::strcmp(tp::SimdPathName(path), argv[2]) != 0) {
        std::fprintf(stderr, "kernel_counts: no %s path in this build\n", argv[2]);
        return 2;
    }
    tp::Run(std::strcmp(argv[1], "compose") == 0, path, std::atoi(argv[3]));
    return 0;
}
