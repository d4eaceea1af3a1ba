// The host boundary driven through the real exports with the recording
// fake device: results, start and frame sequences, failure paths and the
// presentation quad.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/kernels.h"
#include "shell/state.h"
#include "tests/shell/fresh_state.h"
#include "tests/support/fake_device.h"
#include "tests/support/scripted_platform.h"
#include "tidepool/host.h"

namespace tp::test {
namespace {

// Drives the real exports against the one core that the whole test program shares, which is why
// the state is reset both before and after a test. Device calls land in the fake's log, and time
// and random draws come from the scripted platform.
class LifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scripted platform is passed on purpose: with the default argument the reset would
        // load the native one and undo what ScriptedCore installed.
        FreshSaverState(platform.platform);
        get_addon(&callbacks);
    }
    void TearDown() override {
        // Stop goes first, while the device that owns the targets is still alive. The reset then
        // frees the core's own state, and clearing the fake comes last, for references a failed
        // test may have left.
        Stop();
        FreshSaverState(platform.platform);
        device.ReleaseEverything();
    }

    int32_t CreateWith(int32_t width, int32_t height,
                       const char* directory = "/nonexistent/tidepool") {
        // The record is a member, so a field that a test changes by hand stays changed until the
        // next call here overwrites it.
        properties.device = static_cast<Device*>(&device);
        properties.viewWidth = width;
        properties.viewHeight = height;
        properties.addonDirectory = directory;
        return Create(nullptr, &properties);
    }

    // The calls made between two points of the log, by operation name.
    std::vector<std::string> OpsSince(size_t from) const {
        std::vector<std::string> ops;
        for (size_t i = from; i < device.calls.size(); ++i) ops.push_back(device.calls[i].op);
        return ops;
    }

    // Declared first and so destroyed last: the core keeps the scripted platform until the device
    // is gone, then gets its previous one back.
    ScriptedCore platform;
    FakeDevice device;
    HostProperties properties{};
    SaverCallbacks callbacks{};
};

// No Create in this test hands over a record, so the core has no device to start with and the log
// must stay empty to the end.
TEST_F(LifecycleTest, ExportResultsAndCallbackTable) {
    EXPECT_EQ(Create(nullptr, nullptr), 4);
    EXPECT_EQ(callbacks.BeginSaver(), 0) << "no device stored yet";
    EXPECT_EQ(GetStatus(), 0);
    EXPECT_FALSE(HasSettings());
    EXPECT_EQ(GetSettings(), 0u);
    EXPECT_EQ(SetSetting(), 0);
    FreeSettings();
    Destroy();
    ASSERT_NE(callbacks.DescribeSaver, nullptr);
    callbacks.DescribeSaver(nullptr);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(LifecycleTest, CreateStoresRecordAndKeepsBaseSize) {
    // An odd value, so that the 512 read back below can only have been written by Create. The
    // view's 1920 by 1080 must not reach the base size.
    gSaver.tunables.baseWidth = 7;
    EXPECT_EQ(CreateWith(1920, 1080, "/opt/saver"), 0);
    EXPECT_EQ(gSaver.shell.viewWidth, 1920);
    EXPECT_EQ(gSaver.shell.viewHeight, 1080);
    EXPECT_EQ(gSaver.tunables.baseWidth, 512);
    EXPECT_EQ(gSaver.tunables.baseHeight, 512);
    EXPECT_STREQ(gSaver.shell.moduleDirectory, "/opt/saver");

    // A null record changes nothing; a null string reads as empty; a second
    // Create replaces (and frees, under LeakSanitizer) the first copy.
    EXPECT_EQ(Create(nullptr, nullptr), 4);
    EXPECT_STREQ(gSaver.shell.moduleDirectory, "/opt/saver");
    properties.addonDirectory = nullptr;
    properties.hostString = nullptr;
    EXPECT_EQ(Create(nullptr, &properties), 0);
    EXPECT_STREQ(gSaver.shell.moduleDirectory, "");
}

TEST_F(LifecycleTest, StartCreatesAndClearsTwoTargetsInOrder) {
    CreateWith(800, 600);
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    // Both textures exist before either is locked, and both are locked before either is unlocked.
    // The unlocks run in reverse order, so entry 6, the first UnlockRect, belongs to target 1.
    const std::vector<std::string> expected = {
        "CreateTexture", "CreateTexture", "GetSurfaceLevel", "LockRect",   "GetSurfaceLevel",
        "LockRect",      "UnlockRect",    "ReleaseSurface",  "UnlockRect", "ReleaseSurface"};
    EXPECT_EQ(OpsSince(0), expected);
    EXPECT_EQ(device.calls[6].texture, 1) << "target 1's surface is released first";
    for (int i = 0; i < 2; ++i) {
        // Entries 0 and 1 are the two CreateTexture calls. Their arguments are logged as width,
        // height, levels, usage, format and pool; 256 is the side a freshly loaded state gives,
        // the same as quality level 1 below.
        const DeviceCall& create = device.calls[static_cast<size_t>(i)];
        EXPECT_EQ(create.args, (std::vector<uint64_t>{256, 256, 1, kUsageDynamic, 21, 0}));
        for (uint32_t pixel : device.textures[static_cast<size_t>(i)]->pixels) ASSERT_EQ(pixel, 0u);
    }
    EXPECT_EQ(device.HeldSurfaces(), 0);
    EXPECT_EQ(device.LockedSurfaces(), 0);
    EXPECT_EQ(device.LiveTextures(), 2);
    Stop();
    EXPECT_EQ(device.LiveTextures(), 0);
}

// Each start takes every kernel from the one path TIDEPOOL_SIMD names, when
// the CPU runs it, and from the best path otherwise.
TEST_F(LifecycleTest, StartChoosesEveryKernelFromOnePath) {
    const char* saved = std::getenv("TIDEPOOL_SIMD");
    // Copied at once, because setenv may invalidate the string getenv returned. After that the old
    // pointer is only compared with null.
    const std::string restore = saved != nullptr ? saved : "";
    // The variable is set before the start that reads it, and the state is reset so that no kernel
    // chosen by the previous start can pass for this one's. A failed ASSERT in here leaves the
    // lambda only, not the test.
    const auto startWith = [this](const char* value) {
        setenv("TIDEPOOL_SIMD", value, 1);
        Stop();
        FreshSaverState(platform.platform);
        ASSERT_EQ(CreateWith(640, 480), 0);
        ASSERT_EQ(callbacks.BeginSaver(), 1);
    };
    // The kernels sit in three subsystems of the core: motion, compose and the texture slots.
    // Comparing all of them with one record shows that none was chosen from a different path.
    const auto expectKernelsOf = [](SimdPath path) {
        const Kernels kernels = KernelsFor(path);
        EXPECT_EQ(gSaver.motion.nodeLoop, kernels.nodeLoop);
        EXPECT_EQ(gSaver.compose.kernels.rows, kernels.warp.rows);
        EXPECT_EQ(gSaver.compose.kernels.pad, kernels.warp.pad);
        EXPECT_EQ(gSaver.textures.slots.blend, kernels.blend);
    };
    for (SimdPath path : kSimdPaths) {
        SCOPED_TRACE(SimdPathName(path));
        startWith(SimdPathName(path));
        // On a CPU without AVX-512, for example, asking for that path must give the kernels of
        // BestSimdPath, not those of some path in between.
        expectKernelsOf(SimdPathAvailable(path) ? path : BestSimdPath());
    }
    startWith("mmx");
    expectKernelsOf(BestSimdPath());
    // The scalar path really is the plain one, not a fallback to the best.
    startWith("scalar");
    EXPECT_EQ(gSaver.compose.kernels.rows, &ScalarRowKernels());
    EXPECT_EQ(gSaver.compose.kernels.pad, PadImage);
    EXPECT_EQ(gSaver.textures.slots.blend, BlendBytesScalar);

    // The environment outlives the test. An unset variable is removed again rather than set to an
    // empty string, which getenv would report as present.
    if (saved != nullptr) {
        setenv("TIDEPOOL_SIMD", restore.c_str(), 1);
    } else {
        unsetenv("TIDEPOOL_SIMD");
    }
}

TEST_F(LifecycleTest, TargetSizeFollowsQualityLevel) {
    struct Case {
        int32_t quality, size, qualityAfter;
    };
    // The side halves with each level: 512, 256, 128. Levels outside 0 to 2, here 3 and -1, are
    // put back to 0 by the start and so give 512.
    for (const Case c :
         {Case{0, 512, 0}, Case{1, 256, 1}, Case{2, 128, 2}, Case{3, 512, 0}, Case{-1, 512, 0}}) {
        gSaver.tunables.qualityLevel = c.quality;
        CreateWith(640, 480);
        // Cleared after Create, so that entry 0 is the start's first CreateTexture and its first
        // two arguments are width and height.
        device.ClearLog();
        ASSERT_EQ(callbacks.BeginSaver(), 1);
        EXPECT_EQ(device.calls[0].args[0], static_cast<uint64_t>(c.size))
            << "quality " << c.quality;
        EXPECT_EQ(device.calls[0].args[1], static_cast<uint64_t>(c.size))
            << "quality " << c.quality;
        EXPECT_EQ(gSaver.tunables.qualityLevel, c.qualityAfter);
        Stop();
    }
}

// Every failure point of the creation: nothing stays locked or referenced
// except the textures already created, which the next Stop releases.
TEST_F(LifecycleTest, FailedCreationLeavesNothingLockedAndStopReleasesAll) {
    struct Case {
        const char* op;
        int n;
        int texturesAfterFailure;
    };
    // The last number follows from the order of the start: both textures are made before any
    // surface is fetched. Failing the first creation leaves none, failing the second leaves one,
    // and a later failure leaves two.
    for (const Case c :
         {Case{"CreateTexture", 1, 0}, Case{"CreateTexture", 2, 1}, Case{"GetSurfaceLevel", 1, 2},
          Case{"GetSurfaceLevel", 2, 2}, Case{"LockRect", 1, 2}, Case{"LockRect", 2, 2}}) {
        SCOPED_TRACE(std::string(c.op) + " #" + std::to_string(c.n));
        // A new device for each case starts its call counts at zero, so that n counts within this
        // start alone. The Stop calls at the end of the round run while the device still exists.
        FakeDevice failing;
        failing.FailCall(c.op, c.n);
        properties.device = static_cast<Device*>(&failing);
        properties.addonDirectory = "";
        Create(nullptr, &properties);
        // The tick is moved to 5000 after this reading, so a start that recorded it before failing
        // would change startTick and be caught.
        const uint32_t tickBefore = gSaver.motion.clock.startTick;
        platform.tick = 5000;
        EXPECT_EQ(callbacks.BeginSaver(), 0);
        EXPECT_EQ(gSaver.motion.clock.startTick, tickBefore)
            << "a failed start records no start tick";
        EXPECT_EQ(failing.LockedSurfaces(), 0);
        EXPECT_EQ(failing.HeldSurfaces(), 0);
        EXPECT_EQ(failing.LiveTextures(), c.texturesAfterFailure);

        failing.ClearLog();
        EXPECT_EQ(callbacks.RenderSaver(), 0);
        EXPECT_TRUE(failing.calls.empty()) << "no frame after a failed start";

        Stop();
        EXPECT_EQ(failing.LiveTextures(), 0);
        Stop();  // harmless
        EXPECT_EQ(failing.LiveTextures(), 0);
    }
}

// Covers three ways to be outside a run: before Create, between Create and BeginSaver, and after
// Stop. The log is cleared before the last one because the start and the stop have filled it.
TEST_F(LifecycleTest, RenderOutsideARunTouchesNothing) {
    EXPECT_EQ(callbacks.RenderSaver(), 0);
    CreateWith(320, 200);
    EXPECT_EQ(callbacks.RenderSaver(), 0);
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    Stop();
    device.ClearLog();
    EXPECT_EQ(callbacks.RenderSaver(), 0);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(LifecycleTest, FrameSetsFixedStateThenPresentsTheNextTarget) {
    CreateWith(1024, 600);
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    device.ClearLog();
    // A value that no other call of the fake returns, so it can only have come from the draw.
    device.drawResult = -7;
    EXPECT_EQ(callbacks.RenderSaver(), -7) << "the frame's result is the draw's";

    const std::vector<std::string> expected = {"Clear",
                                               "SetRenderState",
                                               "SetRenderState",
                                               "SetRenderState",
                                               "SetRenderState",
                                               "SetRenderState",
                                               "SetRenderState",
                                               "SetPixelShader",
                                               "SetTextureStageState",
                                               "SetTextureStageState",
                                               "SetTextureStageState",
                                               "SetTextureStageState",
                                               "SetTextureStageState",
                                               "SetTexture",
                                               "SetSamplerState",
                                               "SetSamplerState",
                                               "SetSamplerState",
                                               "SetSamplerState",
                                               "SetFVF",
                                               "DrawPrimitiveUP"};
    // This has to be an ASSERT, since the checks below address the calls by position: 0 is the
    // clear, 1 to 6 the render states, 8 to 12 the stage states, 14 to 17 the sampler states, 18
    // the vertex format and 19 the draw.
    ASSERT_EQ(OpsSince(0), expected);
    const auto& c = device.calls;
    EXPECT_EQ(c[0].args, (std::vector<uint64_t>{kClearZBuffer, 0, 0}));
    EXPECT_EQ(c[0].floats, (std::vector<float>{1.0f}));
    const std::vector<std::vector<uint64_t>> renderStates = {{137, 0}, {139, 0xFFFFFFFF}, {7, 0},
                                                             {14, 0},  {27, 0},           {8, 3}};
    for (size_t i = 0; i < renderStates.size(); ++i) EXPECT_EQ(c[1 + i].args, renderStates[i]);
    const std::vector<std::vector<uint64_t>> stageStates = {
        {0, 1, 2}, {0, 2, 2}, {0, 4, 1}, {1, 1, 1}, {1, 4, 1}};
    for (size_t i = 0; i < stageStates.size(); ++i) EXPECT_EQ(c[8 + i].args, stageStates[i]);
    const std::vector<std::vector<uint64_t>> samplerStates = {
        {0, 1, 3}, {0, 2, 3}, {0, 5, 2}, {0, 6, 2}};
    for (size_t i = 0; i < samplerStates.size(); ++i) EXPECT_EQ(c[14 + i].args, samplerStates[i]);
    EXPECT_EQ(c[18].args, (std::vector<uint64_t>{0x144}));
    // Logged as primitive type, primitive count and stride. The stride of 28 is the seven
    // four-byte fields of a PresentVertex.
    EXPECT_EQ(c[19].args, (std::vector<uint64_t>{6, 2, 28}));

    // The quad spans the view on exact pixel edges, whatever the target size.
    const std::vector<PresentVertex>& quad = c[19].quad;
    // The fake copies the vertices only when the stride matches PresentVertex, and then takes two
    // more than the primitive count: 2 + 2 = 4. An empty quad would mean that the layout differs.
    ASSERT_EQ(quad.size(), 4u);
    // Each row is x, y, u, v, going round the rectangle from the origin. The far corner is at
    // 1024, 600, not 1023, 599, and no half-pixel offset is added.
    const float expectedXyuv[4][4] = {
        {0, 0, 0, 0}, {1024, 0, 1, 0}, {1024, 600, 1, 1}, {0, 600, 0, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, expectedXyuv[i][0]);
        EXPECT_EQ(quad[i].y, expectedXyuv[i][1]);
        EXPECT_EQ(quad[i].z, 0.0f);
        EXPECT_EQ(quad[i].rhw, 1.0f);
        EXPECT_EQ(quad[i].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(quad[i].u, expectedXyuv[i][2]);
        EXPECT_EQ(quad[i].v, expectedXyuv[i][3]);
    }
}

TEST_F(LifecycleTest, PresentedTargetAlternatesWithFrameParity) {
    CreateWith(640, 480);
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    // The fake numbers textures in order of creation, so the two targets are this id and the next
    // one.
    const int first = device.calls[0].texture;
    for (uint32_t frame = 1; frame <= 5; ++frame) {
        device.ClearLog();
        callbacks.RenderSaver();
        EXPECT_EQ(gSaver.shell.frameCounter, frame);
        // Stays -1 if the frame binds no texture, which matches neither target.
        int shown = -1;
        for (const DeviceCall& call : device.calls) {
            if (call.op == "SetTexture") shown = call.texture;
        }
        // Frame 1 gives (1 + 1) % 2 = 0 and shows the first target; frame 2 gives 1 and shows the
        // second. The counter has already gone up when the call returns, so it equals the number
        // of the frame just drawn.
        EXPECT_EQ(shown, first + static_cast<int>((frame + 1) % 2)) << "frame " << frame;
    }
    // Black with no pictures: both targets still hold zeros.
    for (int i = 0; i < 2; ++i) {
        for (uint32_t pixel : device.TextureById(first + i)->pixels) ASSERT_EQ(pixel, 0u);
    }
}

// The slot borrows the vector's memory, so the vector must outlive the run and the slot must be
// emptied before TearDown, whose reset frees what the core holds.
TEST_F(LifecycleTest, FramesWithAPictureGiveTheCallerItsFloatModeBack) {
    // A picture on show, so that frames build the grid inside the bracket.
    std::vector<uint32_t> picture(256 * 256, 0xFF336699u);
    TextureSlots& slots = gSaver.textures.slots;
    slots.pixels[0] = reinterpret_cast<uint8_t*>(picture.data());
    slots.width[0] = slots.height[0] = 256;
    CreateWith(640, 480);
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    // From rounding upward the mode is changed and put back; from the warp
    // mode's own rounding nothing needs restoring.
    for (int rounding : {FE_UPWARD, FE_TONEAREST, FE_DOWNWARD}) {
        ASSERT_EQ(std::fesetround(rounding), 0);
        callbacks.RenderSaver();
        EXPECT_EQ(std::fegetround(), rounding);
    }
    // The rounding mode belongs to the thread, and later tests run on the same one, so the default
    // goes back before anything else happens.
    std::fesetround(FE_TONEAREST);
    Stop();
    slots.pixels[0] = nullptr;  // borrowed, not the module's to free
    slots.width[0] = slots.height[0] = 0;
}

TEST_F(LifecycleTest, RestartAfterStopGetsFreshTargetsAndKeepsTheCounter) {
    CreateWith(640, 480);
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    callbacks.RenderSaver();
    callbacks.RenderSaver();
    Stop();
    Stop();
    // The fake's list keeps released textures too, so its growth by two shows that the restart
    // made new targets. LiveTextures counts only those still referenced.
    const size_t created = device.textures.size();
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    EXPECT_EQ(device.textures.size(), created + 2);
    EXPECT_EQ(device.LiveTextures(), 2);
    callbacks.RenderSaver();
    // Two frames before the stop and one after it: the counter runs on across starts.
    EXPECT_EQ(gSaver.shell.frameCounter, 3u);
}

// A start while a run is still active (or after a failed start) releases
// the targets it held before making new ones, instead of leaking them.
TEST_F(LifecycleTest, SecondStartReleasesTheTargetsStillHeld) {
    CreateWith(640, 480);
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    EXPECT_EQ(device.LiveTextures(), 2);

    // A start that succeeds locks twice, so the first two use up locks 1 to 4 and the fifth is the
    // third start's first. Only that one call fails, so the fourth start goes through.
    device.FailCall("LockRect", 5);  // the third start fails at its first lock
    EXPECT_EQ(callbacks.BeginSaver(), 0);
    // These are the failed start's own textures, made before its lock failed. The next start must
    // release them, or four would be live.
    EXPECT_EQ(device.LiveTextures(), 2);
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    EXPECT_EQ(device.LiveTextures(), 2);
    Stop();
    EXPECT_EQ(device.LiveTextures(), 0);
}

// The start sequence's use of the generator: seeded from the tick, then
// reseeded from the calendar time plus one draw mod 256.
TEST_F(LifecycleTest, StartSeedsFromTickThenReseedsFromTime) {
    // The 33-bit time 0x100000010 is cut to 0x10, which is 16, and the scripted draw gives 300 %
    // 256 = 44, so the second seed is 60. Further seeds may follow, hence the lower bound on their
    // count.
    CreateWith(640, 480);
    platform.tick = 123456;
    platform.seconds = 0x1'0000'0010LL;  // only the low 32 bits count
    platform.script = {300};
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    ASSERT_GE(platform.seeds.size(), 2u);
    EXPECT_EQ(platform.seeds[0], 123456u);
    EXPECT_EQ(platform.seeds[1], 0x10u + 300u % 256u);
}

}  // namespace
}  // namespace tp::test
