// Whole-frame composition, the best packed path against the scalar reference
// in the same run. Run with --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "warper/compose.h"

namespace tp {
namespace {

// Just enough of a lockable texture for ComposeFrame.
class BenchTexture final : public Texture, public Surface {
  public:
    BenchTexture(int32_t width, int32_t height)
        : pixels(static_cast<size_t>(width) * height, 0x80808080u) {}
    DeviceResult GetSurfaceLevel(uint32_t, Surface** surface) override {
        *surface = this;
        return kDeviceOk;
    }
    DeviceResult LockRect(LockedRect* locked, uint32_t) override {
        locked->bits = pixels.data();
        return kDeviceOk;
    }
    DeviceResult UnlockRect() override { return kDeviceOk; }
    uint32_t Release() override { return 1; }
    std::vector<uint32_t> pixels;
};

constexpr float kPeriod = kImagePeriod;

// A smooth, slightly twisted field covering about half the image, like the
// default zoom.
void FillGrid(WarpGrid& grid, float w, float h) {
    for (int i = 0; i < kGridColumns; ++i) {
        for (int j = 0; j < kGridRows; ++j) {
            const float x = static_cast<float>(i) / kGridSpanColumns;
            const float y = static_cast<float>(j) / kGridSpanRows;
            WarpNode& n = grid.node[i][j];
            n.u = kPeriod * (0.25f + 0.55f * x + 0.05f * std::sin(6.0f * y));
            n.v = kPeriod * (0.25f + 0.55f * y + 0.05f * std::cos(5.0f * x));
            n.uDx = 0.55f * kPeriod / w;
            n.uDy = 0.3f * kPeriod / h * std::cos(6.0f * y);
            n.uDxDy = 0.0f;
            n.vDx = -0.25f * kPeriod / w * std::sin(5.0f * x);
            n.vDy = 0.55f * kPeriod / h;
            n.vDxDy = 0.0f;
        }
    }
}

void ComposeBench(benchmark::State& state, SimdPath path) {
    if (!SimdPathAvailable(path)) {
        state.SkipWithError("path not available on this build or CPU");
        return;
    }
    const auto size = static_cast<int32_t>(state.range(0));
    const bool bilinear = state.range(1) != 0;
    const bool blend = state.range(2) != 0;

    std::mt19937 rng(1);
    std::vector<uint32_t> slot(65536);
    for (uint32_t& p : slot) p = static_cast<uint32_t>(rng());
    BenchTexture targets[2] = {{size, size}, {size, size}};

    TextureSlots slots;
    slots.pixels[0] = reinterpret_cast<uint8_t*>(slot.data());
    slots.width[0] = slots.height[0] = 256;
    RenderTargets frameTargets;
    frameTargets.texture[0] = &targets[0];
    frameTargets.texture[1] = &targets[1];
    frameTargets.targetWidth = frameTargets.targetHeight = size;
    Tunables tunables;
    tunables.bilinearSampling = bilinear ? 1 : 0;
    tunables.motionBlurLevel = blend ? 7 : 0;
    ComposeState compose;
    compose.rows = &RowKernelsFor(path);
    static WarpGrid grid;
    FillGrid(grid, static_cast<float>(size), static_cast<float>(size));

    uint32_t frame = 0;
    for (auto _ : state) {
        TakeFeedbackWeights(compose, tunables.motionBlurLevel);
        ComposeFrame(compose, grid, slots, frameTargets, ++frame, tunables);
        benchmark::ClobberMemory();
    }
    const double pixels = static_cast<double>(size) * size;
    state.counters["time_per_pixel"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(bilinear ? (blend ? "bilinear+blend" : "bilinear+copy")
                            : (blend ? "nearest+blend" : "nearest+copy"));
}

void BM_ComposeFrame(benchmark::State& state) {
    ComposeBench(state, BestSimdPath());
}
void BM_ComposeFrameScalar(benchmark::State& state) {
    ComposeBench(state, SimdPath::Scalar);
}
// The path the 32-bit Windows build runs.
void BM_ComposeFrameSse2(benchmark::State& state) {
    ComposeBench(state, SimdPath::Sse2);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"size", "bilinear", "blend"});
    for (int64_t size : {256, 512}) {
        for (int64_t bilinear : {1, 0}) {
            for (int64_t blend : {1, 0}) b->Args({size, bilinear, blend});
        }
    }
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ComposeFrame)->Apply(Sizes);
BENCHMARK(BM_ComposeFrameScalar)->Apply(Sizes);
BENCHMARK(BM_ComposeFrameSse2)->Apply(Sizes);

}  // namespace
}  // namespace tp

BENCHMARK_MAIN();
