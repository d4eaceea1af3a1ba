// Decode-ahead, driven in-process through the lifecycle with a memory
// device. Run with --benchmark_repetitions=N and compare the medians:
//   BM_PictureChangeFrame/decode_ahead:0 / BM_PictureChangeFrame/decode_ahead:1
//     (the frame that starts a cross-fade onto a 24-megapixel JPEG)
//   BM_StopDuringDecode/picture:N  (Stop's own time, landing inside a decode)
//   BM_FadeFrame / BM_HoldFrame
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_pictures.h"
#include "platform/platform.h"
#include "player/memory_device.h"
#include "shell/state.h"
#include "textures/decode_ahead.h"
#include "tidepool/host.h"

namespace {

namespace fs = std::filesystem;
using tp::bench::Scratch;

uint32_t gTick = 0;
uint32_t BenchTick() {
    return gTick;
}

// An RLE-compressed 8-bit BMP as large as the decoder's working-memory
// budget allows: about a megabyte of file that the loader expands to
// 134 megapixels at full size before anything can scale it.
const std::string& HugeRleBmp() {
    static const std::string path = [] {
        const uint32_t w = 11576, h = 11576;
        std::vector<uint8_t> rows;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; x += 255) {
                rows.push_back(static_cast<uint8_t>(std::min<uint32_t>(255, w - x)));
                rows.push_back(static_cast<uint8_t>((x / 255 + y / 64) & 255));
            }
            rows.insert(rows.end(), {0, 0});  // end of line
        }
        rows.insert(rows.end(), {0, 1});  // end of picture
        const uint32_t dataOffset = 14 + 40 + 1024;
        std::vector<uint8_t> file(dataOffset);
        auto put = [&](size_t at, uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put(2, dataOffset + static_cast<uint32_t>(rows.size()), 4);
        put(10, dataOffset, 4);
        put(14, 40, 4);
        put(18, w, 4);
        put(22, h, 4);
        put(26, 1, 2);
        put(28, 8, 2);
        put(30, 1, 4);  // RLE8
        put(34, static_cast<uint32_t>(rows.size()), 4);
        put(46, 256, 4);
        for (uint32_t i = 0; i < 256; ++i) put(54 + 4 * i, i * 0x010101u, 4);
        file.insert(file.end(), rows.begin(), rows.end());
        const std::string name = (Scratch() / "huge-rle.bmp").string();
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        return name;
    }();
    return path;
}

const std::string& Picture(int64_t which) {
    switch (which) {
        case 1:
            return tp::bench::ProgressivePhotoJpeg();
        case 2:
            return HugeRleBmp();
        default:
            return tp::bench::PhotoJpeg();
    }
}

void WaitUntilSettled() {
    while (!tp::DecodeAheadSettled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A module directory whose image folder holds one picture, started on a
// memory device with a tick that the benchmark advances.
class Session {
  public:
    Session(bool decodeAhead, const std::string& picture) : saved_(tp::gPlatform) {
        tp::SetDecodeAheadEnabled(decodeAhead);
        tp::gPlatform.tickMs = BenchTick;
        dir_ = Scratch() / ("session-" + fs::path(picture).filename().string());
        const fs::path images = dir_ / "resources/textures";
        fs::create_directories(images);
        const fs::path link = images / fs::path(picture).filename();
        if (!fs::exists(link)) fs::create_symlink(picture, link);
        // A file changed in the last moments is never taken from a prefetch.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        tp::SaverLoad();
        const std::string directory = dir_.string();
        HostProperties properties{};
        properties.device = static_cast<tp::Device*>(&device_);
        properties.viewWidth = 1280;
        properties.viewHeight = 720;
        properties.addonDirectory = directory.c_str();
        ok_ = tp::SaverCreate(&properties) == 0 && tp::SaverBegin() == 1;
    }
    ~Session() {
        tp::SaverStop();
        tp::SaverUnload();
        tp::gPlatform = saved_;
        tp::SetDecodeAheadEnabled(true);
    }
    bool ok() const { return ok_; }

    void Frame() {
        gTick += 16;
        tp::SaverRender();
    }
    // Places the schedule so that the next frame starts a cross-fade.
    void FadeNext() {
        tp::ImageCycle& cycle = tp::gSaver.textures.cycle;
        cycle.fadeSwapped = false;
        cycle.lastChangeTime =
            tp::gSaver.motion.clock.smoothedClock - tp::gSaver.tunables.holdSeconds;
    }
    // Places the schedule in the middle of a fade (already started) or of a hold.
    void Fading() {
        tp::gSaver.textures.cycle.fadeSwapped = true;
        tp::gSaver.textures.cycle.lastChangeTime = tp::gSaver.motion.clock.smoothedClock - 22.5f;
    }
    void Holding() {
        tp::gSaver.textures.cycle.fadeSwapped = false;
        tp::gSaver.textures.cycle.lastChangeTime = tp::gSaver.motion.clock.smoothedClock;
    }

  private:
    tp::Platform saved_;
    tp::player::MemoryDevice device_;
    fs::path dir_;
    bool ok_ = false;
};

void BM_PictureChangeFrame(benchmark::State& state) {
    Session session(state.range(0) != 0, tp::bench::PhotoJpeg());
    if (!session.ok()) return state.SkipWithError("no start");
    session.Frame();  // the first picture
    const tp::ImageCycle& cycle = tp::gSaver.textures.cycle;
    for (auto _ : state) {
        state.PauseTiming();
        session.FadeNext();
        WaitUntilSettled();  // the worker has had its 20 seconds
        state.ResumeTiming();
        session.Frame();
        state.PauseTiming();
        if (!cycle.fadeSwapped) state.SkipWithError("the frame started no fade");
        state.ResumeTiming();
    }
    const tp::DecodeAheadCounts counts = tp::GetDecodeAheadCounts();
    state.counters["prefetch_used"] = counts.used;
}

// Stop lands at a different point of the decode each time: 0 to 40 ms after
// the worker began.
void BM_StopDuringDecode(benchmark::State& state) {
    const std::string& picture = Picture(state.range(0));
    Session session(true, picture);
    if (!session.ok()) return state.SkipWithError("no start");
    int64_t landed = 0, round = 0;
    double slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tp::SaverBegin();
        while (!tp::DecodeAheadBusy()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * (round++ % 5)));
        landed += tp::DecodeAheadBusy() ? 1 : 0;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        tp::SaverStop();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        slowest = std::max(slowest, took.count());
    }
    state.counters["landed_in_decode"] = static_cast<double>(landed) / state.iterations();
    state.counters["slowest_ms"] = slowest;
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(picture)) / (1 << 20);
}

// How long one whole decode of each picture takes, for scale.
void BM_DecodeOnHostThread(benchmark::State& state) {
    const std::string& picture = Picture(state.range(0));
    tp::TextureSlots slots;
    for (auto _ : state) {
        tp::LoadSlot(slots, nullptr, picture.c_str(), 0);
        benchmark::DoNotOptimize(slots.pixels[0][0]);
    }
    tp::FreeSlots(slots);
}

// Frames with the picture on show alone, and frames of a cross-fade.
void FrameBench(benchmark::State& state, bool fading) {
    Session session(true, tp::bench::PhotoJpeg());
    if (!session.ok()) return state.SkipWithError("no start");
    session.Frame();
    session.FadeNext();
    session.Frame();  // slots 0, 1 and 2 all hold pictures from here on
    WaitUntilSettled();
    for (auto _ : state) {
        if (fading) {
            session.Fading();
        } else {
            session.Holding();
        }
        session.Frame();
    }
}
void BM_HoldFrame(benchmark::State& state) {
    FrameBench(state, false);
}
void BM_FadeFrame(benchmark::State& state) {
    FrameBench(state, true);
}

}  // namespace

BENCHMARK(BM_PictureChangeFrame)
    ->ArgName("decode_ahead")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(12);
BENCHMARK(BM_StopDuringDecode)
    ->ArgName("picture")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_DecodeOnHostThread)
    ->ArgName("picture")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_HoldFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FadeFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
