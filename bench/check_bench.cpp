// --check on a library of real JPEGs, 320 x 240 each, in folders of 100
// (10,000 pictures by default; TIDEPOOL_CHECK_BENCH_PICTURES=100000 makes
// the 100,000 in 1,011 folders a user met):
//   BM_CheckReducedScale  the check as it runs: each JPEG decoded at its 1/8
//                         DCT scale, nothing scaled, turned or converted
//   BM_CheckFullDecode    the check as it was: each decoded and scaled to a
//                         256 x 256 slot, as a pick does
//   BM_FindTypeF          `find DIR -type f` on the same tree
// Wall time is the Time column; cpu_ms is user and system time of every
// thread (the check's decoders) or of find, per run.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/find_run.h"
#include "player/library_check.h"
#include "textures/image_decoder.h"
#include "tidepool/embed.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPerFolder = 100;
constexpr int kVariants = 16;

int Pictures() {
    const char* asked = std::getenv("TIDEPOOL_CHECK_BENCH_PICTURES");
    const int n = asked != nullptr ? std::atoi(asked) : 10000;
    return n > 0 ? n : 10000;
}

// A 320 x 240 JPEG of one of the bundled photos (quality 90), cut at one
// of a few places, so that the tree holds photos' bytes, not a pattern's.
std::vector<char> Jpeg(int variant, const std::string& scratch) {
    static const char* const kPhotos[] = {"lagoon.jpg", "ember.jpg", "kelp.bmp", "nebula.bmp"};
    const std::string photo = std::string(TIDEPOOL_SOURCE_PICTURES "/") + kPhotos[variant % 4];
    GError* error = nullptr;
    GdkPixbuf* whole = gdk_pixbuf_new_from_file(photo.c_str(), &error);
    if (whole == nullptr) std::abort();
    const int w = gdk_pixbuf_get_width(whole), h = gdk_pixbuf_get_height(whole);
    const int cutW = w * 3 / 4, cutH = h * 3 / 4;
    const int x = (variant / 4) % 2 * (w - cutW), y = (variant / 8) % 2 * (h - cutH);
    GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(whole, x, y, cutW, cutH);
    GdkPixbuf* pixbuf = gdk_pixbuf_scale_simple(part, 320, 240, GDK_INTERP_HYPER);
    if (!gdk_pixbuf_save(pixbuf, scratch.c_str(), "jpeg", &error, "quality", "90", nullptr))
        std::abort();
    g_object_unref(pixbuf);
    g_object_unref(part);
    g_object_unref(whole);
    std::ifstream in(scratch, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Made once per run; removed at exit. Folders of 100, ten of them at the
// top and the rest below those.
const std::string& Tree() {
    static std::string root;
    if (!root.empty()) return root;
    root = tp::bench::MakeTreeRoot("check");
    std::vector<std::vector<char>> variants;
    for (int v = 0; v < kVariants; ++v) variants.push_back(Jpeg(v, root + "/variant.jpg"));
    fs::remove(root + "/variant.jpg");
    const int n = Pictures();
    char name[64];
    for (int i = 0; i < n; ++i) {
        const int folder = i / kPerFolder;
        const fs::path dir = fs::path(root) / ("20" + std::to_string(10 + folder % 10)) /
                             ("event-" + std::to_string(folder / 10));
        if (i % kPerFolder == 0) fs::create_directories(dir);
        std::snprintf(name, sizeof(name), "IMG_%04d.JPG", i % kPerFolder);
        std::ofstream(dir / name, std::ios::binary)
            .write(variants[i % kVariants].data(),
                   static_cast<std::streamsize>(variants[i % kVariants].size()));
    }
    std::atexit([] { fs::remove_all(root); });
    return root;
}

double CpuMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The check as it was: a decode to a 256 x 256 slot's pixels.
tp::PictureCheck FullDecode(const char* path) {
    tp::DecodeLimits limits;
    limits.libraryFormats = true;
    limits.acceptEndsEarly = true;
    tp::DecodeReport report;
    tp::DecodeControl control;
    control.report = &report;
    tp::Texture* texture = tp::DecodeImageFile(path, 256, 256, limits, control);
    tp::PictureCheck check;
    check.decodes = texture != nullptr && !report.endsEarly;
    check.reason = check.decodes ? "" : "damaged: it does not decode";
    if (texture != nullptr) texture->Release();
    return check;
}

void RunCheck(benchmark::State& state, tp::player::PictureChecker check) {
    const std::string& root = Tree();
    std::FILE* sink = std::fopen("/dev/null", "w");
    double cpu = 0;
    int status = 0;
    for (auto _ : state) {
        const double before = CpuMs(RUSAGE_SELF);
        status = tp::player::RunLibraryCheck(root, sink, sink, check);
        cpu += CpuMs(RUSAGE_SELF) - before;
    }
    std::fclose(sink);
    if (status != 0) state.SkipWithError("not every picture was shown");
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["pictures"] = Pictures();
}

void BM_CheckReducedScale(benchmark::State& state) {
    RunCheck(state, tp::CheckPicture);
}

void BM_CheckFullDecode(benchmark::State& state) {
    RunCheck(state, FullDecode);
}

void BM_FindTypeF(benchmark::State& state) {
    const std::string& root = Tree();
    double cpu = 0, once = 0;
    for (auto _ : state) {
        if (!tp::bench::RunFind(root, &once)) return state.SkipWithError("no find");
        cpu += once;
    }
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

}  // namespace

// One run of each per repetition; medians compared in the same run.
BENCHMARK(BM_CheckReducedScale)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_CheckFullDecode)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_FindTypeF)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5);
BENCHMARK_MAIN();
