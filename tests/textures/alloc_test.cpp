// Steady frames allocate nothing: once slots 0, 1 and 2 hold buffers, the
// only allocations left on the host's thread are the decoder's, in frames
// that load a file; the decode-ahead worker's are its decoder's too.
// The link routes every malloc-family and operator new call made from the
// module's static code through the counters below.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "shell/state.h"
#include "tests/shell/fresh_state.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/strict_device.h"
#include "tests/textures/fixtures.h"
#include "textures/decode_ahead.h"

namespace {
// The host's thread only: the decode-ahead worker's allocations are its decoder's.
std::atomic<size_t> gAllocations{0};
std::atomic<size_t> gAnyThread{0};
const pthread_t gHostThread = pthread_self();
void Count() {
    ++gAnyThread;
    if (pthread_equal(pthread_self(), gHostThread)) ++gAllocations;
}
}  // namespace

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void* __wrap_malloc(size_t n) {
    return Count(), __real_malloc(n);
}
void* __wrap_calloc(size_t n, size_t m) {
    return Count(), __real_calloc(n, m);
}
void* __wrap_realloc(void* p, size_t n) {
    return Count(), __real_realloc(p, n);
}
void* __real__Znwm(size_t);
void* __real__Znam(size_t);
void* __real__ZnwmRKSt9nothrow_t(size_t, const std::nothrow_t&);
void* __real__ZnamRKSt9nothrow_t(size_t, const std::nothrow_t&);
void* __wrap__Znwm(size_t n) {
    return Count(), __real__Znwm(n);
}
void* __wrap__Znam(size_t n) {
    return Count(), __real__Znam(n);
}
void* __wrap__ZnwmRKSt9nothrow_t(size_t n, const std::nothrow_t& t) {
    return Count(), __real__ZnwmRKSt9nothrow_t(n, t);
}
void* __wrap__ZnamRKSt9nothrow_t(size_t n, const std::nothrow_t& t) {
    return Count(), __real__ZnamRKSt9nothrow_t(n, t);
}
}

namespace tp::test {
namespace {

// With the module's catalogue, or with the picture library walked on its
// own thread, whose finds join between picks.
void ExpectSteadyFramesAllocateNothing(bool library) {
    ScriptedCore platform;
    FreshSaverState(platform.platform);
    gSaver.textures.libraryMode = library;
    gSaver.textures.libraryInBackground = library;
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path() / "resources" / "textures" / "sub");
    folder.Write("resources/textures/a.jpg", EncodeJpeg(Quadrants(320, 240), JpegKind::Baseline));
    folder.Write("resources/textures/b.bmp", EncodeBmp(Quadrants(64, 64), BmpKind::Rgb24));
    folder.Write("resources/textures/sub/c.bmp", EncodeBmp(Quadrants(32, 32), BmpKind::Rgb24));

    // Records nothing, so it allocates nothing per frame itself.
    StrictDevice device;
    ASSERT_TRUE(StartIn(folder, &device));
    ASSERT_EQ(gSaver.textures.library != nullptr, library);
    ASSERT_EQ(DecodeAheadRunning(gSaver.textures.decodeAhead), DecodeAheadEnabled());

    // 100 ms frames; the clock is also set directly, in case it does not
    // follow the tick.
    int frame = 0;
    auto render = [&] {
        ++frame;
        platform.tick += 100;
        gSaver.motion.clock.smoothedClock = static_cast<float>(frame) * 0.1f;
        SaverRender(gSaver);
    };
    const TextureSlots& slots = gSaver.textures.slots;
    while (slots.pixels[0] == nullptr || slots.pixels[1] == nullptr || slots.pixels[2] == nullptr) {
        render();
        ASSERT_LT(frame, 10000);
    }

    size_t steady = 0, loads = 0;
    const size_t anyBefore = gAnyThread;
    for (int i = 0; i < 1000; ++i) {  // 100 s: three or four more fades
        const int draws = platform.draws;
        const size_t before = gAllocations;
        render();
        const size_t made = gAllocations - before;
        if (platform.draws != draws) {
            ++loads;  // a pick, so maybe a decode here: outside the rule
        } else {
            steady += made;
        }
    }
    EXPECT_EQ(steady, 0u);
    EXPECT_GE(loads, 3u);
    EXPECT_GT(gAnyThread - anyBefore, 0u);  // the counters do see the decoder's calls
    SaverStop(gSaver);
    FreshSaverState(platform.platform);
}

TEST(SteadyFrames, AllocateNothingOutsideTheDecoder) {
    ExpectSteadyFramesAllocateNothing(false);
}

TEST(SteadyFrames, AllocateNothingOutsideTheDecoderWithTheLibrary) {
    ExpectSteadyFramesAllocateNothing(true);
}

}  // namespace
}  // namespace tp::test
