// Decode-ahead, driven in-process through the lifecycle with a memory
// device. Run with --benchmark_repetitions=N and compare the medians:
//   BM_PictureChangeFrame/decode_ahead:0 / BM_PictureChangeFrame/decode_ahead:1
//     (the frame that starts a cross-fade onto a 24-megapixel JPEG)
//   BM_StopDuringDecode/picture:N  (Stop's own time, landing inside a decode
//     of an 11000^2 RLE BMP (0), a 14000^2 progressive JPEG (1) or a 20000^2
//     baseline JPEG (2), against the time the worker took to end)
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
#include "shell/state.h"
#include "textures/decode_ahead.h"
#include "tidepool/host.h"
#include "tidepool/memory_device.h"

namespace {

namespace fs = std::filesystem;
using tp::bench::Scratch;

// The benchmark's core, and the tick it advances (the rest is the native
// platform's).
tp::SaverState gSaver;
tp::PlatformState gClock;

// The three pictures whose decode has long stretches nothing interrupts.
const std::string& Picture(int64_t which) {
    switch (which) {
        case 1:
            return tp::bench::HugeProgressiveJpeg();
        case 2:
            return tp::bench::HugeBaselineJpeg();
        default:
            return tp::bench::HugeRleBmp();
    }
}

void WaitUntilSettled() {
    while (!tp::DecodeAheadSettled(gSaver.textures.decodeAhead))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A module directory whose image folder holds one picture, started on a
// memory device with a tick that the benchmark advances.
class Session {
  public:
    Session(bool decodeAhead, const std::string& picture) {
        tp::SetDecodeAheadEnabled(decodeAhead);
        dir_ = Scratch() / ("session-" + fs::path(picture).filename().string());
        const fs::path images = dir_ / "resources/textures";
        fs::create_directories(images);
        const fs::path link = images / fs::path(picture).filename();
        if (!fs::exists(link)) fs::create_symlink(picture, link);
        // A file changed in the last moments is never taken from a prefetch.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        tp::Platform platform = tp::NativePlatform();
        platform.context = &gClock;
        platform.tickMs = tp::StateTick;
        tp::SaverLoad(gSaver, tp::Tunables{}, platform);
        const std::string directory = dir_.string();
        HostProperties properties{};
        properties.device = static_cast<tp::Device*>(&device_);
        properties.viewWidth = 1280;
        properties.viewHeight = 720;
        properties.addonDirectory = directory.c_str();
        ok_ = tp::SaverCreate(gSaver, &properties) == 0 && tp::SaverBegin(gSaver) == 1;
    }
    ~Session() {
        tp::SaverStop(gSaver);
        tp::SaverUnload(gSaver);
        tp::SetDecodeAheadEnabled(true);
    }
    bool ok() const { return ok_; }

    void Frame() {
        gClock.tickMs += 16;
        tp::SaverRender(gSaver);
    }
    // Places the schedule so that the next frame starts a cross-fade.
    void FadeNext() {
        tp::ImageCycle& cycle = gSaver.textures.cycle;
        cycle.fadeSwapped = false;
        cycle.lastChangeTime = gSaver.motion.clock.smoothedClock - gSaver.tunables.holdSeconds;
    }
    // Places the schedule in the middle of a fade (already started) or of a hold.
    void Fading() {
        gSaver.textures.cycle.fadeSwapped = true;
        gSaver.textures.cycle.lastChangeTime = gSaver.motion.clock.smoothedClock - 22.5f;
    }
    void Holding() {
        gSaver.textures.cycle.fadeSwapped = false;
        gSaver.textures.cycle.lastChangeTime = gSaver.motion.clock.smoothedClock;
    }

  private:
    tp::MemoryDevice device_;
    fs::path dir_;
    bool ok_ = false;
};

void BM_PictureChangeFrame(benchmark::State& state) {
    Session session(state.range(0) != 0, tp::bench::PhotoJpeg());
    if (!session.ok()) return state.SkipWithError("no start");
    session.Frame();  // the first picture
    const tp::ImageCycle& cycle = gSaver.textures.cycle;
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
    const tp::DecodeAheadCounts counts = tp::GetDecodeAheadCounts(gSaver.textures.decodeAhead);
    state.counters["prefetch_used"] = counts.used;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Stop lands at a different point of the decode each time, spread over
// the time one decode of the picture takes. The time measured is Stop's own; beside it,
// worker_end_ms is how long after Stop's call the worker thread was gone,
// which is what a Stop that joins whatever the worker does would take.
void BM_StopDuringDecode(benchmark::State& state) {
    const std::string& picture = Picture(state.range(0));
    Session session(true, picture);
    if (!session.ok()) return state.SkipWithError("no start");
    // One whole decode's time, over which the Stops are spread.
    tp::TextureSlots slots;
    const auto before = std::chrono::steady_clock::now();
    tp::LoadSlot(slots, nullptr, picture.c_str(), 0);
    const auto decodeTime = std::chrono::steady_clock::now() - before;
    tp::FreeSlots(slots);
    int64_t landed = 0, round = 0;
    std::vector<double> stops, ends;
    for (auto _ : state) {
        state.PauseTiming();
        tp::SaverBegin(gSaver);  // joins the worker a Stop left finishing
        const auto began = std::chrono::steady_clock::now();
        while (!tp::DecodeAheadBusy(gSaver.textures.decodeAhead)) {
            if (std::chrono::steady_clock::now() - began > std::chrono::seconds(5))
                return state.SkipWithError("the worker never started the decode");
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(decodeTime * (round++ % 13) / 13);
        landed += tp::DecodeAheadBusy(gSaver.textures.decodeAhead) ? 1 : 0;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        tp::SaverStop(gSaver);
        const auto stopped = std::chrono::steady_clock::now();
        state.PauseTiming();
        while (tp::DecodeAheadThreadAlive())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto ended = std::chrono::steady_clock::now();
        stops.push_back(std::chrono::duration<double, std::milli>(stopped - start).count());
        ends.push_back(std::chrono::duration<double, std::milli>(ended - start).count());
        state.ResumeTiming();
    }
    state.counters["landed_in_decode"] = static_cast<double>(landed) / state.iterations();
    state.counters["stop_median_ms"] = Median(stops);
    state.counters["stop_slowest_ms"] = *std::max_element(stops.begin(), stops.end());
    state.counters["worker_end_median_ms"] = Median(ends);
    state.counters["worker_end_slowest_ms"] = *std::max_element(ends.begin(), ends.end());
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
    ->Iterations(26);
BENCHMARK(BM_DecodeOnHostThread)
    ->ArgName("picture")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_HoldFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FadeFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
