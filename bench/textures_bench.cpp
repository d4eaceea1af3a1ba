// Picture load, mix and folder scan. Run with --benchmark_repetitions=N and
// compare the medians within one run:
//   BM_LoadSlot / BM_TurboJpegEighth    (the floor: entropy decoding must read the whole file)
//   BM_FullDecodeResize / BM_LoadSlot
//   BM_BlendSlotsScalar / BM_BlendSlots
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "textures/blend.h"
#include "textures/catalogue.h"
#include "textures/slots.h"

namespace {

namespace fs = std::filesystem;
using tp::bench::PhotoJpeg;
using tp::bench::Scratch;

// Reads the file whole into a buffer sized beforehand. A failed open or a short read aborts, since
// timing a decode of partial data would give a meaningless floor.
std::vector<unsigned char> ReadFile(const std::string& path) {
    std::vector<unsigned char> bytes(fs::file_size(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return bytes;
}

// Slot 0 is loaded again on every pass into the same TextureSlots, which is freed only after the
// loop, so the freeing stays out of the timing.
void BM_LoadSlot(benchmark::State& state) {
    const std::string& path = PhotoJpeg();
    tp::TextureSlots slots;
    for (auto _ : state) {
        tp::LoadSlot(slots, nullptr, path.c_str(), 0);
        benchmark::DoNotOptimize(slots.pixels[0][0]);
    }
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
    tp::FreeSlots(slots);
}

// The floor: read the file and decode it at 1/8 scale, nothing else.
void BM_TurboJpegEighth(benchmark::State& state) {
    const std::string& path = PhotoJpeg();
    tjhandle handle = tjInitDecompress();
    // Room for 750 x 500 pixels of 4 bytes, 1,500,000 in all. TurboJPEG picks the largest scale
    // that fits the size asked for, so a 6000 x 4000 picture comes out at 1/8; pitch 0 packs the
    // rows at 3000 bytes each.
    std::vector<unsigned char> out(size_t{750} * 500 * 4);
    for (auto _ : state) {
        // Read inside the loop so that the file access counts towards the floor.
        const std::vector<unsigned char> bytes = ReadFile(path);
        if (tjDecompress2(handle, bytes.data(), bytes.size(), out.data(), 750, 0, 500, TJPF_BGRA,
                          0) != 0) {
            state.SkipWithError("decode failed");
            // SkipWithError does not leave the loop by itself; breaking out rather than returning
            // still reaches tjDestroy.
            break;
        }
        benchmark::DoNotOptimize(out[0]);
    }
    tjDestroy(handle);
}

// The naive way: full-size decode, then scale to 256 x 256.
void BM_FullDecodeResize(benchmark::State& state) {
    const std::string& path = PhotoJpeg();
    for (auto _ : state) {
        GdkPixbuf* full = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, 256, 256, GDK_INTERP_BILINEAR);
        benchmark::DoNotOptimize(gdk_pixbuf_read_pixels(scaled));
        // Both pixbufs belong to this pass; without the unrefs each pass would keep another
        // full-size picture in memory.
        g_object_unref(scaled);
        g_object_unref(full);
    }
}

// Gives both blend benchmarks the same input: slots 1 and 2 as sources with fixed patterns, slot 0
// as the target.
struct BlendFixture {
    BlendFixture() {
        slots.blend = tp::BlendKernelFor(tp::BestSimdPath());
        tp::LoadSlot(slots, nullptr, nullptr, 1);
        tp::LoadSlot(slots, nullptr, nullptr, 2);
        for (size_t i = 0; i < 256 * 256 * 4; ++i) {
            // The cast keeps the low byte, so the pattern wraps: i = 37 gives 259, stored as 3.
            slots.pixels[1][i] = static_cast<uint8_t>(i * 7);
            slots.pixels[2][i] = static_cast<uint8_t>(i * 13 + 5);
        }
        tp::BlendSlots(slots, 2, 1, 0, 0.37f);  // the target buffer, made once
    }
    ~BlendFixture() { tp::FreeSlots(slots); }
    tp::TextureSlots slots;
};

void BM_BlendSlots(benchmark::State& state) {
    BlendFixture fixture;
    for (auto _ : state) {
        tp::BlendSlots(fixture.slots, 2, 1, 0, 0.37f);
        benchmark::DoNotOptimize(fixture.slots.pixels[0][0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * 256 * 4);
}

// Calls the scalar routine directly on the buffers, so it relies on the fixture's one blend having
// made slot 0's.
void BM_BlendSlotsScalar(benchmark::State& state) {
    BlendFixture fixture;
    const tp::TextureSlots& slots = fixture.slots;
    // Both weights are truncated: 160.65 becomes 160 and 94.35 becomes 94, which add up to 254,
    // not 255.
    const auto wFirst = static_cast<int32_t>((1.0f - 0.37f) * 255.0f);
    const auto wSecond = static_cast<int32_t>(0.37f * 255.0f);
    for (auto _ : state) {
        tp::BlendBytesScalar(slots.pixels[2], slots.pixels[1], slots.pixels[0], 256 * 256 * 4,
                             wFirst, wSecond);
        benchmark::DoNotOptimize(slots.pixels[0][0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * 256 * 4);
}

// 10,000 entries, a third under each pattern.
void BM_ScanImageFolder(benchmark::State& state) {
    const fs::path folder = Scratch() / "many";
    if (!fs::exists(folder)) {
        fs::create_directory(folder);
        const char* exts[] = {".tga", ".bmp", ".jpg"};
        for (int i = 0; i < 10000; ++i) {
            // The temporary stream creates an empty file and closes it at once. The remainder of i
            // by 3 gives 3334 .tga, 3333 .bmp and 3333 .jpg files.
            std::ofstream(folder / ("picture " + std::to_string(i) + exts[i % 3]));
        }
    }
    tp::TextureSlots slots;
    for (auto _ : state) {
        tp::ScanImageFolder(slots, folder.c_str());
        // The slots outlive each pass, so this also catches a rescan that adds to the old count
        // instead of replacing it.
        if (slots.count != 10000) state.SkipWithError("wrong count");
    }
    tp::FreeSlots(slots);
}

}  // namespace

// Wall time, because CPU time would leave out waiting for the disk; the blends below touch only
// memory and keep CPU time.
BENCHMARK(BM_LoadSlot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurboJpegEighth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullDecodeResize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlendSlots)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendSlotsScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanImageFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
