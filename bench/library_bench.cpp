// BM_LibraryScan: the library's whole walk of 100,000 files named as
// pictures in 1,000 folders (10 at the top, 99 below each, 100 files in
// each), against BM_FindTypeF, `find DIR -type f` on the same tree, in the
// same run, with a warm cache. The walk reads no picture.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/find_run.h"
#include "textures/catalogue.h"
#include "textures/image_decoder.h"
#include "textures/library.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTop = 10, kBelow = 99, kFiles = 100;

// Made once per run; removed at exit.
const std::string& Tree() {
    static std::string root;
    if (!root.empty()) return root;
    root = tp::bench::MakeTreeRoot("scan");
    char name[64];
    for (int t = 0; t < kTop; ++t) {
        const fs::path top = fs::path(root) / ("20" + std::to_string(10 + t));
        for (int b = -1; b < kBelow; ++b) {
            const fs::path folder = b < 0 ? top : top / ("event-" + std::to_string(b));
            fs::create_directories(folder);
            for (int f = 0; f < kFiles; ++f) {
                std::snprintf(name, sizeof(name), "IMG_%04d.JPG", f);
                close(open((folder / name).c_str(), O_CREAT | O_WRONLY, 0644));
            }
        }
    }
    std::atexit([] { fs::remove_all(root); });
    return root;
}

void BM_LibraryScan(benchmark::State& state) {
    const std::string& root = Tree();
    uint32_t entries = 0;
    for (auto _ : state) {
        const tp::Platform platform = tp::NativePlatform();
        tp::TextureSlots slots;
        slots.platform = &platform;
        tp::PictureLibrary* library = nullptr;
        tp::ScanImageFolder(slots, root.c_str());
        tp::BeginLibrary(&library, platform, &slots, root.c_str(), false);
        entries = library->entryCount;
        tp::FreeLibrary(&library);
        tp::ClearCatalogue(slots);
    }
    if (entries != kTop * (kBelow + 1) * kFiles) state.SkipWithError("the walk missed pictures");
    state.counters["entries"] = entries;
}

void BM_FindTypeF(benchmark::State& state) {
    const std::string& root = Tree();
    for (auto _ : state) {
        if (!tp::bench::RunFind(root)) return state.SkipWithError("no find");
    }
}

}  // namespace

BENCHMARK(BM_LibraryScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindTypeF)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where a library picture's decode goes, per format, for a 3-megapixel
// photo-like picture: WebP's loader takes the bytes a chunk at a time, so a
// cancel lands between chunks; the AVIF and HEIF loaders keep the bytes and
// decode all of them in the one call that closes the loader, which nothing
// can interrupt. BM_LibraryDecodeWhole times one decode through the
// library's decoder; BM_LibraryDecodeLastChunk times the final write and
// close alone, the longest stretch a Stop may have to wait for.
namespace {

const char* const kFormats[] = {"jpeg", "png", "webp", "avif"};

const std::string& Photo(int format) {
    static std::string paths[4];
    std::string& path = paths[format];
    if (!path.empty()) return path;
    const int w = 2000, h = 1500;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    guint8* px = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            guint8* p = px + y * stride + x * 3;
            p[0] = static_cast<guint8>((x * 7 + y * 3) ^ (x >> 3));
            p[1] = static_cast<guint8>((y * 5) ^ (x * y >> 9));
            p[2] = static_cast<guint8>((x + y) >> 4);
        }
    }
    path = Tree() + "/photo." + kFormats[format];
    GError* error = nullptr;
    if (!gdk_pixbuf_save(pixbuf, path.c_str(), kFormats[format], &error, nullptr)) {
        g_clear_error(&error);
        // assign(count, char): GCC 12 at -O3 warns falsely (-Wrestrict) on
        // assigning a literal to a string that was just built.
        path.assign(1, '-');
    }
    g_object_unref(pixbuf);
    return path;
}

void BM_LibraryDecodeWhole(benchmark::State& state) {
    const std::string& path = Photo(static_cast<int>(state.range(0)));
    if (path == "-") return state.SkipWithError("no writer for this format");
    state.SetLabel(kFormats[state.range(0)]);
    tp::DecodeLimits limits;
    limits.libraryFormats = true;
    for (auto _ : state) {
        tp::Texture* texture = tp::DecodeImageFile(path.c_str(), 256, 256, limits);
        if (texture == nullptr) return state.SkipWithError("does not decode");
        texture->Release();
    }
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
}

void BM_LibraryDecodeLastChunk(benchmark::State& state) {
    const std::string& path = Photo(static_cast<int>(state.range(0)));
    if (path == "-") return state.SkipWithError("no writer for this format");
    state.SetLabel(kFormats[state.range(0)]);
    std::vector<uint8_t> bytes(fs::file_size(path));
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return state.SkipWithError("cannot read");
    std::fclose(file);
    const size_t last = std::min(bytes.size(), tp::kDecodeChunkBytes);
    const char* loaderName = state.range(0) == 3 ? "avif" : kFormats[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderName, nullptr);
        gdk_pixbuf_loader_set_size(loader, 256, 256);
        gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size() - last, nullptr);
        state.ResumeTiming();
        gdk_pixbuf_loader_write(loader, bytes.data() + bytes.size() - last, last, nullptr);
        gdk_pixbuf_loader_close(loader, nullptr);
        state.PauseTiming();
        g_object_unref(loader);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_LibraryDecodeWhole)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each iteration first feeds all but the last chunk, untimed: a few suffice.
BENCHMARK(BM_LibraryDecodeLastChunk)
    ->DenseRange(0, 3)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
