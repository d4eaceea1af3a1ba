// A long run under the record mode's virtual clock (the tick reads 0 during
// the start and floor(k * 1000 / 60) at frame k): 200,000 frames, about 133
// cross-fades, over a folder with two good pictures, a truncated JPEG and a
// directory named like a picture. The resident set must not grow, and once
// slots 0, 1 and 2 hold buffers no frame allocates except one that loads a
// picture. Skipped under a sanitizer; label nosan.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/state.h"
#include "tests/reliability/alloc_counter.h"
#include "tests/shell/fresh_state.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/strict_device.h"
#include "tests/textures/fixtures.h"
#include "tidepool/host.h"

namespace tp::test {
namespace {

namespace fs = std::filesystem;

size_t ResidentKib() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) / 1024u;
}

// The counter is what makes the soak's allocation check mean anything.
TEST(AllocationCounter, SeesEveryAllocator) {
    if (!kAllocationCounting) GTEST_SKIP() << "a sanitizer's allocator is in place";
    // Kept in a volatile array so the compiler cannot elide the pairs.
    void* volatile blocks[4] = {};
    ArmAllocationCounter();
    blocks[0] = std::malloc(16);
    blocks[1] = new int(3);
    blocks[2] = strdup("text");
    blocks[3] = std::realloc(nullptr, 64);
    const size_t counted = DisarmAllocationCounter();
    std::free(blocks[0]);
    delete static_cast<int*>(blocks[1]);
    std::free(blocks[2]);
    std::free(blocks[3]);
    EXPECT_EQ(counted, 4u);
    ArmAllocationCounter();
    EXPECT_EQ(DisarmAllocationCounter(), 0u);
}

TEST(Soak, TwoHundredThousandFramesNeitherGrowNorAllocate) {
    if (!kAllocationCounting) GTEST_SKIP() << "a sanitizer's allocator is in place";
    constexpr uint32_t kFrames = 200000;
    constexpr uint64_t kFps = 60;

    const ScratchFolder root;
    fs::create_directories(root.path() / "resources/textures/x.jpg");
    std::vector<uint8_t> jpeg = EncodeJpeg(Quadrants(640, 480), JpegKind::Baseline);
    ASSERT_FALSE(jpeg.empty());
    root.Write("resources/textures/photo.jpg", jpeg);
    jpeg.resize(jpeg.size() / 2);
    root.Write("resources/textures/broken.jpg", jpeg);
    root.Write("resources/textures/drawing.bmp", EncodeBmp(QuarterMarks(300, 200), BmpKind::Rgb24));

    ScriptedCore platform;
    FreshSaverState(platform.platform);
    platform.seconds = 1700000000;
    StrictDevice device;
    SaverCallbacks callbacks{};
    get_addon(&callbacks);
    HostProperties properties{};
    properties.device = static_cast<Device*>(&device);
    properties.viewWidth = 1280;
    properties.viewHeight = 720;
    const std::string directory = root.path().string();
    properties.addonDirectory = directory.c_str();
    ASSERT_EQ(Create(nullptr, &properties), 0);
    platform.tick = 0;
    ASSERT_EQ(callbacks.BeginSaver(), 1);

    const TextureSlots& slots = gSaver.textures.slots;
    const ImageCycle& cycle = gSaver.textures.cycle;
    const std::vector<uint8_t> black(size_t{256} * 256 * 4, 0);
    size_t fades = 0, blackCycles = 0, loadFrames = 0, steadyFrames = 0, steadyAllocations = 0;
    uint32_t firstAllocatingFrame = 0;
    // The baseline is taken once every entry has been loaded, so that each
    // decoder's one-time set-up (a loader module mapped on first use) is in it.
    std::vector<bool> shown(static_cast<size_t>(slots.count), false);
    size_t unshown = shown.size(), fullCycleFade = 0;
    size_t rssFirstFade = 0, rssAfterFullCycle = 0, rssMax = 0, rssMin = SIZE_MAX;
    const auto started = std::chrono::steady_clock::now();

    for (uint32_t k = 1; k <= kFrames; ++k) {
        platform.tick = static_cast<uint32_t>(uint64_t{k} * 1000u / kFps);
        const bool steady = slots.pixels[0] && slots.pixels[1] && slots.pixels[2];
        const bool wasPending = cycle.firstImagePending;
        const bool wasFading = cycle.fadeSwapped;
        // A pick draws once; predict the value to know which entry it took.
        LcgRandom next = platform.lcg;
        const int predicted = LcgDraw(&next);
        const int drawsBefore = platform.draws;

        ArmAllocationCounter();
        const int32_t result = callbacks.RenderSaver();
        const size_t allocations = DisarmAllocationCounter();
        ASSERT_EQ(result, 0) << "frame " << k;

        // The initial image and every fade start decode a picture.
        const bool loaded =
            (wasPending && !cycle.firstImagePending) || (!wasFading && cycle.fadeSwapped);
        if (platform.draws == drawsBefore + 1 && slots.count > 0) {
            const size_t picked = static_cast<size_t>(predicted % slots.count);
            if (!shown[picked]) --unshown;
            shown[picked] = true;
        }
        if (loaded) {
            ++loadFrames;
        } else if (steady) {
            ++steadyFrames;
            steadyAllocations += allocations;
            if (allocations != 0 && firstAllocatingFrame == 0) firstAllocatingFrame = k;
        }
        if (wasFading && !cycle.fadeSwapped) {
            ++fades;
            if (slots.pixels[0] && std::memcmp(slots.pixels[0], black.data(), black.size()) == 0) {
                ++blackCycles;
            }
            const size_t rss = ResidentKib();
            if (fades == 1) rssFirstFade = rss;
            if (unshown == 0 && fullCycleFade == 0) {
                fullCycleFade = fades;
                rssAfterFullCycle = rss;
            }
            if (fullCycleFade != 0) {
                rssMax = std::max(rssMax, rss);
                rssMin = std::min(rssMin, rss);
            }
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    Stop();

    std::printf(
        "soak: frames=%u fades=%zu black_cycles=%zu load_frames=%zu steady_frames=%zu "
        "steady_allocations=%zu rss_first_fade_kib=%zu full_cycle_fade=%zu "
        "rss_full_cycle_kib=%zu rss_min_kib=%zu rss_max_kib=%zu seconds=%.1f\n",
        kFrames, fades, blackCycles, loadFrames, steadyFrames, steadyAllocations, rssFirstFade,
        fullCycleFade, rssAfterFullCycle, rssMin, rssMax, seconds);

    EXPECT_GE(fades, 130u);
    EXPECT_GT(blackCycles, 0u) << "the unusable entries were never shown";
    EXPECT_LT(blackCycles, fades) << "the good pictures were never shown";
    EXPECT_GT(steadyFrames, kFrames / 2);
    EXPECT_EQ(steadyAllocations, 0u) << "first at frame " << firstAllocatingFrame;
    ASSERT_NE(fullCycleFade, 0u) << "some entry was never picked";
    EXPECT_LE(rssMax, rssAfterFullCycle + 1024) << "resident set grew";
    EXPECT_EQ(device.draws, static_cast<int>(kFrames));
    EXPECT_EQ(device.faults, 0);
    EXPECT_EQ(device.LiveTextures(), 0);

    FreshSaverState(platform.platform);
}

}  // namespace
}  // namespace tp::test
