// The warp field at the defaults, fast and plain path in one run. Report the
// medians: motion_bench --benchmark_repetitions=15 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include "motion/clock.h"
#include "motion/single_math.h"
#include "motion/vector_math.h"
#include "motion/warp_grid.h"
#include "platform/platform.h"
#include "shell/kernels.h"
#include "warper/compose.h"

namespace {

// Defaults, 256 x 256 targets, seeds from a fixed generator state and an
// animation time of a few minutes into a run; one frame's bracket per pass.
void BuildGrid(benchmark::State& state, tp::NodeLoop loop) {
    static tp::MotionState motion;
    motion.nodeLoop = loop;
    tp::Tunables tunables;
    tp::PlatformState generator;
    const tp::Platform platform = tp::VirtualPlatform(tp::NativePlatform(), &generator);
    platform.seedRandom(platform.context, 12345);
    tp::DrawBehaviourSeeds(motion.seeds, tunables.rotationRate, platform);
    motion.clock.animationTime = 137.25f;
    tp::ComposeState compose;
    for (auto _ : state) {
        tp::BuildFrameInWarpFloatMode(motion, compose, tunables, 256, 256);
        benchmark::DoNotOptimize(motion.grid);
    }
}

void BM_BuildWarpGrid(benchmark::State& state) {
    BuildGrid(state, tp::KernelsFor(tp::BestSimdPath()).nodeLoop);
}
void BM_BuildWarpGridBaseline(benchmark::State& state) {
    BuildGrid(state, tp::NodeLoopFourLanes);
}
void BM_BuildWarpGridPlain(benchmark::State& state) {
    BuildGrid(state, tp::NodeLoopReference);
}
BENCHMARK(BM_BuildWarpGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildWarpGridBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildWarpGridPlain)->Unit(benchmark::kMicrosecond);

// The elementary functions alone, 1024 arguments of the size a long run sees.
constexpr int kArguments = 1024;

struct Arguments {
    alignas(16) float in[kArguments];
    alignas(16) float out[kArguments];
    Arguments() {
        for (int i = 0; i < kArguments; ++i) in[i] = -400.0f + 0.7817f * static_cast<float>(i);
    }
};

void BM_SinFast(benchmark::State& state) {
    Arguments a;
    for (auto _ : state) {
        for (int i = 0; i < kArguments; i += 4) {
            const tp::vec::FV x = {a.in[i], a.in[i + 1], a.in[i + 2], a.in[i + 3]};
            const tp::vec::FV s = tp::vec::Sin(x);
            for (int l = 0; l < 4; ++l) a.out[i + l] = s[l];
        }
        benchmark::DoNotOptimize(a.out);
    }
    state.SetItemsProcessed(state.iterations() * kArguments);
}

void BM_SinPlain(benchmark::State& state) {
    Arguments a;
    for (auto _ : state) {
        for (int i = 0; i < kArguments; ++i) a.out[i] = tp::SinF(a.in[i]);
        benchmark::DoNotOptimize(a.out);
    }
    state.SetItemsProcessed(state.iterations() * kArguments);
}

BENCHMARK(BM_SinFast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SinPlain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
