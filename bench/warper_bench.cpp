// Whole-frame composition, the best packed path against the scalar reference
// in the same run, beside its memory-access floor and pixman's scaler. Run
// with --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench/bench_targets.h"
#include "shell/frame_pool.h"
#include "shell/kernels.h"
#include "warper/compose.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tp {
namespace {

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

std::vector<uint32_t> RandomSlot(int32_t side = 256) {
    std::mt19937 rng(1);
    std::vector<uint32_t> slot(size_t(side) * size_t(side));
    for (uint32_t& p : slot) p = static_cast<uint32_t>(rng());
    return slot;
}

// One frame's inputs as the module holds them, over `slot`.
struct BenchFrame {
    BenchFrame(const uint32_t* slot, int32_t size, bool bilinear, bool blend, SimdPath path)
        : slot(slot), targets(size) {
        tunables.bilinearSampling = bilinear ? 1 : 0;
        tunables.motionBlurLevel = blend ? 7 : 0;
        compose.kernels = KernelsFor(path).warp;
        FillGrid(grid, static_cast<float>(size), static_cast<float>(size));
    }

    void Compose() {
        TakeFeedbackWeights(compose, tunables.motionBlurLevel);
        ComposeFrame(compose, grid, targets.Frame(slot, 0, ++frame), tunables);
    }

    const uint32_t* slot;
    BenchTargets targets;
    Tunables tunables;
    ComposeState compose;
    WarpGrid grid;
    uint32_t frame = 0;
};

// Frames of W x H from an N x N picture on K threads, as the in-process
// core draws them: the best path, the frame's blocks shared out by the pool
// (the calling thread draws too). Named .../w:W/h:H/n:N/threads:K.
struct FrameAt {
    FrameAt(int32_t w, int32_t h, int log2, int threads, bool plain = false)
        : width(w), height(h), imageLog2(log2), slot(RandomSlot(int32_t{1} << log2)) {
        for (auto& target : targets) target.assign(size_t(w) * size_t(h), 0x80808080u);
        // plain: nearest and copying, for the floor's pair indices.
        tunables.bilinearSampling = plain ? 0 : 1;
        tunables.motionBlurLevel = plain ? 0 : 7;
        // The best path, or the one TIDEPOOL_SIMD names.
        compose.kernels = KernelsFor(SimdPathForStart()).warp;
        PrepareCompose(compose, log2);
        FillGrid(grid, static_cast<float>(w), static_cast<float>(h));
        StartFramePool(pool, threads);
    }
    ~FrameAt() { StopFramePool(pool); }

    void Compose() {
        TakeFeedbackWeights(compose, tunables.motionBlurLevel);
        ++frame;
        FramePixels pixels;
        pixels.image = slot.data();
        pixels.imageLog2 = imageLog2;
        pixels.imageWidth = pixels.imageHeight = int32_t{1} << imageLog2;
        pixels.previous = targets[frame & 1u].data();
        pixels.next = targets[(frame + 1u) & 1u].data();
        pixels.width = width;
        pixels.height = height;
        FrameBlocks blocks;
        if (PrepareFrameBlocks(compose, grid, pixels, tunables, &blocks))
            ComposeOnPool(pool, blocks);
    }

    int32_t width, height;
    int imageLog2;
    std::vector<uint32_t> slot;
    std::vector<uint32_t> targets[2];
    Tunables tunables;
    ComposeState compose;
    WarpGrid grid;
    FramePool pool;
    uint32_t frame = 0;
};

void PerPixelAt(benchmark::State& state, int32_t w, int32_t h) {
    state.counters["time_per_pixel"] = benchmark::Counter(
        static_cast<double>(w) * h,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PerPixel(benchmark::State& state, int32_t size) {
    PerPixelAt(state, size, size);
}

void ComposeBench(benchmark::State& state, SimdPath path) {
    if (!SimdPathAvailable(path)) {
        state.SkipWithError("path not available on this build or CPU");
        return;
    }
    const auto size = static_cast<int32_t>(state.range(0));
    const bool bilinear = state.range(1) != 0;
    const bool blend = state.range(2) != 0;
    std::vector<uint32_t> slot = RandomSlot();
    auto frame = std::make_unique<BenchFrame>(slot.data(), size, bilinear, blend, path);
    for (auto _ : state) {
        frame->Compose();
        benchmark::ClobberMemory();
    }
    PerPixel(state, size);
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

#if defined(__x86_64__) || defined(__i386__)
// The memory accesses of bilinear + blend with the arithmetic taken out:
// the same blocks, runs, column steps and tails, one 128-bit load per pixel
// at the pair the warp samples, the previous frame's load and the store.
// The pair indices come from a table made by one real frame beforehand, and
// the order of the steps from a list: two loads per step that the kernels
// do not make, in place of their arithmetic.

// Every target pixel's pair index (row * (N + 1) + col), from a nearest
// frame over a picture whose texels hold their own row * N + col.
std::vector<uint32_t> PairIndices(int32_t w, int32_t h, int log2) {
    auto frame = std::make_unique<FrameAt>(w, h, log2, 1, true);
    for (size_t k = 0; k < frame->slot.size(); ++k) frame->slot[k] = static_cast<uint32_t>(k);
    frame->Compose();
    std::vector<uint32_t> pairs(frame->targets[(frame->frame + 1) & 1]);  // the one drawn
    const uint32_t mask = (1u << log2) - 1u;
    for (uint32_t& k : pairs) k = (k >> log2) * (mask + 2u) + (k & mask);
    return pairs;
}

struct FloorFrame {
    const std::vector<ptrdiff_t>& groups;
    const uint32_t* pairs;
    const uint32_t* padded;
    const uint32_t* previous;
    uint32_t* next;
};

// The first pixel of every column step of every row, in the kernels' order:
// blocks, runs of 32 rows, column steps with a tail step ending at the
// block's edge, rows.
std::vector<ptrdiff_t> GroupStarts(int32_t size, int32_t height, int lanes) {
    std::vector<ptrdiff_t> groups;
    for (int gy = 0; gy < 26; gy += 2) {
        const int32_t y0 = BlockEdge(gy, height, 26), y1 = BlockEdge(gy + 2, height, 26);
        for (int gx = 0; gx < 34; gx += 2) {
            const int32_t x0 = BlockEdge(gx, size, 34), x1 = BlockEdge(gx + 2, size, 34);
            const int32_t width = x1 - x0;
            for (int32_t r0 = y0; r0 < y1; r0 += 32) {
                const int32_t r1 = r0 + 32 < y1 ? r0 + 32 : y1;
                int32_t i = 0;
                for (; width - i >= lanes; i += lanes) {
                    for (int32_t y = r0; y < r1; ++y)
                        groups.push_back(ptrdiff_t{y} * size + x0 + i);
                }
                if (i < width && width >= lanes) {
                    for (int32_t y = r0; y < r1; ++y)
                        groups.push_back(ptrdiff_t{y} * size + x1 - lanes);
                }
            }
        }
    }
    return groups;
}

__attribute__((target("avx2"))) void FloorFrameAvx2(const FloorFrame& f) {
    for (const ptrdiff_t at : f.groups) {
        const uint32_t* k = f.pairs + at;
        __m256i sum = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.previous + at));
        for (int p = 0; p < 4; ++p) {
            const __m128i lo =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.padded + 2 * k[p]));
            const __m128i hi =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.padded + 2 * k[p + 4]));
            sum = _mm256_xor_si256(sum, _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(f.next + at), sum);
    }
}

void FloorFrameSse2(const FloorFrame& f) {
    for (const ptrdiff_t at : f.groups) {
        const uint32_t* k = f.pairs + at;
        __m128i sum = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.previous + at));
        for (int p = 0; p < 4; ++p) {
            sum = _mm_xor_si128(
                sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.padded + 2 * k[p])));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(f.next + at), sum);
    }
}

// Square frames of `size` over a 256 x 256 picture, or (four arguments)
// W x H over N x N.
void FloorBench(benchmark::State& state, void (*frame)(const FloorFrame&), int lanes) {
    const bool at = state.range(3) > 0;
    const auto size = static_cast<int32_t>(state.range(0));
    const auto height = at ? static_cast<int32_t>(state.range(1)) : size;
    const int log2 = at ? ImageLog2Of(state.range(2)) : kMinImageLog2;
    const std::vector<ptrdiff_t> groups = GroupStarts(size, height, lanes);
    const std::vector<uint32_t> pairs = PairIndices(size, height, log2);
    const std::vector<uint32_t> slot = RandomSlot(int32_t{1} << log2);
    auto padded = std::make_unique<PaddedImage>(log2);
    PadImage(slot.data(), padded.get());
    std::vector<uint32_t> targets[2] = {std::vector<uint32_t>(pairs.size(), 0x80808080u),
                                        std::vector<uint32_t>(pairs.size(), 0x80808080u)};
    for (auto _ : state) {
        frame({groups, pairs.data(), padded->texel(), targets[0].data(), targets[1].data()});
        std::swap(targets[0], targets[1]);
        benchmark::ClobberMemory();
    }
    PerPixelAt(state, size, height);
    state.SetLabel("loads and stores of bilinear+blend");
}

void BM_ComposeFrameFloor(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2 on this CPU");
        return;
    }
    FloorBench(state, FloorFrameAvx2, 8);
}
void BM_ComposeFrameFloorSse2(benchmark::State& state) {
    FloorBench(state, FloorFrameSse2, 4);
}
BENCHMARK(BM_ComposeFrameFloor)->ArgName("size")->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
// The floor at the in-process sizes, on one thread.
void FloorSizesAt(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h", "n", "threads"});
    b->Args({256, 256, 256, 1})->Args({1920, 1080, 1024, 1})->Args({3840, 2160, 2048, 1});
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_ComposeFrameFloor)->Name("BM_ComposeFrameFloorAt")->Apply(FloorSizesAt);
BENCHMARK(BM_ComposeFrameFloorSse2)
    ->ArgName("size")
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kMicrosecond);
#endif

void BM_ComposeFrameAt(benchmark::State& state) {
    const auto w = static_cast<int32_t>(state.range(0));
    const auto h = static_cast<int32_t>(state.range(1));
    const int log2 = ImageLog2Of(state.range(2));
    const auto threads = static_cast<int>(state.range(3));
    auto frame = std::make_unique<FrameAt>(w, h, log2, threads);
    for (auto _ : state) {
        frame->Compose();
        benchmark::ClobberMemory();
    }
    PerPixelAt(state, w, h);
    state.SetLabel("bilinear+blend");
}

// The three sizes the in-process core is measured at, each N on 1 to 8
// threads.
void SizesAt(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h", "n", "threads"});
    const int64_t sizes[][3] = {{256, 256, 256}, {1920, 1080, 1024}, {3840, 2160, 2048}};
    for (const auto& s : sizes) {
        for (int64_t threads : {1, 2, 4, 8}) b->Args({s[0], s[1], s[2], threads});
    }
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
}
BENCHMARK(BM_ComposeFrameAt)->Apply(SizesAt);

// The pool's threshold: square frames from 128 to 1024 on 1 and 2 threads.
void Threshold(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h", "n", "threads"});
    for (int64_t side : {128, 256, 384, 512, 768, 1024}) {
        for (int64_t threads : {1, 2}) b->Args({side, side, 256, threads});
    }
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
}
BENCHMARK(BM_ComposeFrameAt)->Name("BM_PoolThreshold")->Apply(Threshold);

// pixman's bilinear scaler over the same share of the image, axis-aligned
// with repeat, then a constant-alpha OVER pass of the result onto the
// previous frame at the blend's weight: what a general library takes for
// the easy case of this frame.
void PixmanScaleBlend(benchmark::State& state, int32_t width, int32_t height, int32_t side) {
    const int32_t size = width;  // the step across; rows scale alike
    std::vector<uint32_t> slot = RandomSlot(side);
    std::vector<uint32_t> scaled(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::vector<uint32_t> frame(scaled.size(), 0x80808080u);
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, side, side, slot.data(), side * 4);
    pixman_image_t* middle =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, scaled.data(), width * 4);
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, frame.data(), width * 4);
    // The benchmark grid covers 0.55 of the image across the target.
    const double step = 0.55 * side / size;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(step),
                                pixman_double_to_fixed(step));
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_NORMAL);
    // The texel weight of blur level 7: 30 of 255.
    const pixman_color_t alpha = {0, 0, 0, static_cast<uint16_t>(30 * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&alpha);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, middle, 0, 0, 0, 0, 0, 0, width,
                                 height);
        pixman_image_composite32(PIXMAN_OP_OVER, middle, mask, target, 0, 0, 0, 0, 0, 0, width,
                                 height);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* image : {source, middle, target, mask}) pixman_image_unref(image);
    PerPixelAt(state, width, height);
    state.SetLabel("bilinear scale + constant-alpha OVER");
}
void BM_PixmanScaleBlend(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    PixmanScaleBlend(state, size, size, 256);
}
BENCHMARK(BM_PixmanScaleBlend)->ArgName("size")->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
// One thread of pixman at 1920 x 1080 from a 1024 x 1024 picture.
void BM_PixmanScaleBlendAt(benchmark::State& state) {
    PixmanScaleBlend(state, static_cast<int32_t>(state.range(0)),
                     static_cast<int32_t>(state.range(1)), static_cast<int32_t>(state.range(2)));
}
BENCHMARK(BM_PixmanScaleBlendAt)
    ->ArgNames({"w", "h", "n", "threads"})
    ->Args({1920, 1080, 1024, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tp

BENCHMARK_MAIN();
