// The animation clock and the behaviour seeds, through a scripted tick and
// generator, and across starts driven through the lifecycle.
#include "motion/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/state.h"
#include "tests/shell/fresh_state.h"
#include "tests/support/fake_device.h"
#include "tests/support/scripted_platform.h"
#include "tidepool/host.h"

namespace tp::test {
namespace {

// Lifecycle tests drive the module's global state, gSaver, so the fixture resets it before and
// after each test. The clock and seed functions take their records as arguments, so the unit tests
// pass the fixture's own and never start the module.
class ClockTest : public ::testing::Test {
  protected:
    void SetUp() override { FreshSaverState(platform.platform); }
    // The module stops first, while the platform and device members it was given still exist; the
    // state is reset after that.
    void TearDown() override {
        SaverStop(gSaver);
        FreshSaverState(platform.platform);
        device.ReleaseEverything();
    }

    // Called only by the tests that go through SaverBegin. A failed assertion here leaves just
    // this helper, so the calling test still runs on to its own check of SaverBegin.
    void CreateModule() {
        properties.device = static_cast<Device*>(&device);
        properties.addonDirectory = "/nonexistent/tidepool";
        ASSERT_EQ(SaverCreate(gSaver, &properties), 0);
    }

    // The unit tests' own records; the lifecycle tests read the module's.
    FrameClock clock;
    BehaviourSeeds seeds;
    Tunables tunables;
    // Passed by reference to DrawBehaviourSeeds, which may flip its sign in place.
    float rotationRate = 0.05f;
    ScriptedCore platform;
    FakeDevice device;
    HostProperties properties{};
};

// The count is four phases and one rotation sign, then four values and four signs for each of the
// four waves: 5 + 4 * 8 = 37.
TEST_F(ClockTest, SeedsTakeThirtySevenDrawsAtBothEndsOfTheirRanges) {
    struct Case {
        int k;  // the draw modulo 4096
        float phase, rate, freq;
    };
    // A draw k maps to low + k * span / 4096, so the top of a range is never reached: 4095 * 6.28
    // / 4096 = 6.278467, and 0.23 + 4095 * 0.12 / 4096 = 0.3499707.
    const Case cases[] = {
        {0, 0.0f, 0.02f, 0.23f},
        {4095, 6.278467f, 0.03499634f, 0.3499707f},
    };
    for (const Case& c : cases) {
        for (bool odd : {false, true}) {
            // The previous pass may have left the rate negative, and a flip is relative to what it
            // finds.
            rotationRate = 0.05f;
            // Value draws are k plus a multiple of 4096; sign draws carry the parity.
            const int value = c.k + 4096 * 3;
            // An odd draw negates. 4097 and 8192 lie beyond 4096, like the value draws, so parity
            // has to be read from large draws too.
            const int sign = odd ? 4097 : 8192;
            platform.script.clear();
            for (int i = 0; i < 4; ++i) platform.script.push_back(value);
            platform.script.push_back(sign);
            for (int i = 0; i < 4; ++i) {
                for (int n = 0; n < 4; ++n) platform.script.push_back(value);
                for (int n = 0; n < 4; ++n) platform.script.push_back(sign);
            }
            platform.script.push_back(-1);  // must stay unread
            platform.draws = 0;

            DrawBehaviourSeeds(seeds, rotationRate, platform.platform);
            EXPECT_EQ(platform.draws, 37);
            const float s = odd ? -1.0f : 1.0f;
            EXPECT_EQ(rotationRate, s * 0.05f);
            // The four single phases take no sign draw, so they stay positive even in the odd
            // pass, unlike wavePhase below.
            for (float phase : {seeds.phaseA, seeds.phaseB, seeds.phaseC, seeds.phaseD}) {
                EXPECT_FLOAT_EQ(phase, c.phase);
            }
            for (int i = 0; i < 4; ++i) {
                EXPECT_FLOAT_EQ(seeds.waveTimeRate[i], s * c.rate) << c.k << " " << i;
                EXPECT_FLOAT_EQ(seeds.waveFreqX[i], s * c.freq);
                EXPECT_FLOAT_EQ(seeds.waveFreqY[i], s * c.freq);
                EXPECT_FLOAT_EQ(seeds.wavePhase[i], s * c.phase);
            }
        }
    }
}

TEST_F(ClockTest, SeedsFollowTheDrawOrderAndTheSignFlipPersists) {
    // Distinct k per draw shows which draw lands where.
    platform.script = {100, 200, 300, 400, 1};
    // Wave i takes its time rate, x frequency, y frequency and phase from four consecutive draws,
    // then their signs in the same order. For wave 1 the values are 1010 to 1013.
    for (int i = 0; i < 4; ++i) {
        const int base = 1000 + 10 * i;
        for (int v : {base, base + 1, base + 2, base + 3}) platform.script.push_back(v);
        // Negate only the x frequency (the second of the four sign draws).
        for (int v : {0, 1, 0, 0}) platform.script.push_back(v);
    }
    DrawBehaviourSeeds(seeds, rotationRate, platform.platform);
    EXPECT_FLOAT_EQ(seeds.phaseA, 100 * 6.28f / 4096);
    EXPECT_FLOAT_EQ(seeds.phaseD, 400 * 6.28f / 4096);
    EXPECT_EQ(rotationRate, -0.05f);
    for (int i = 0; i < 4; ++i) {
        const int base = 1000 + 10 * i;
        EXPECT_FLOAT_EQ(seeds.waveTimeRate[i], 0.02f + base * 0.015f / 4096);
        EXPECT_FLOAT_EQ(seeds.waveFreqX[i], -(0.23f + (base + 1) * 0.12f / 4096));
        EXPECT_FLOAT_EQ(seeds.waveFreqY[i], 0.23f + (base + 2) * 0.12f / 4096);
        EXPECT_FLOAT_EQ(seeds.wavePhase[i], (base + 3) * 6.28f / 4096);
    }
    // A second odd flip turns it back: the sign lives in the tunable.
    platform.script = {0, 0, 0, 0, 3};
    // The fifth draw, 3, is odd, so the rate left at -0.05 by the first call becomes 0.05 again.
    DrawBehaviourSeeds(seeds, rotationRate, platform.platform);
    EXPECT_EQ(rotationRate, 0.05f);
}

TEST_F(ClockTest, FirstFrameInitialisesThenSmoothingTakesOver) {
    platform.tick = 5000;
    RecordStartTick(clock, platform.platform);
    platform.tick = 5000;  // same millisecond: stays 0, so the next frame initialises
    EXPECT_EQ(AdvanceClock(clock, platform.platform), 0.0f);
    EXPECT_EQ(clock.smoothedClock, 0.0f);

    platform.tick = 5046;
    // While the smoothed clock is 0, it is set to elapsed / 0.92 rather than blended: 0.046 / 0.92
    // = 0.05 s. The whole of it is returned as the first delta.
    const float first = AdvanceClock(clock, platform.platform);
    EXPECT_FLOAT_EQ(clock.smoothedClock, 46 * 0.001f / 0.92f);
    EXPECT_EQ(first, clock.smoothedClock);
    EXPECT_EQ(clock.previousClock, clock.smoothedClock);

    platform.tick = 5062;
    const float before = clock.smoothedClock;
    // From here on each frame keeps 0.92 of the old clock and adds 0.08 of the elapsed time: 0.05
    // * 0.92 + 0.062 * 0.08 = 0.05096, a delta of 0.00096 s.
    const float delta = AdvanceClock(clock, platform.platform);
    EXPECT_FLOAT_EQ(clock.smoothedClock, before * 0.92f + 62 * 0.08f * 0.001f);
    EXPECT_FLOAT_EQ(delta, clock.smoothedClock - before);
}

TEST_F(ClockTest, SteadyFramesSettleElevenAndAHalfFramesBehind) {
    platform.tick = 1000;
    RecordStartTick(clock, platform.platform);
    for (int frame = 1; frame <= 600; ++frame) {
        platform.tick = 1000 + 16u * static_cast<uint32_t>(frame);
        AdvanceClock(clock, platform.platform);
    }
    const float elapsed = 600 * 0.016f;
    EXPECT_NEAR(elapsed - clock.smoothedClock, 11.5f * 0.016f, 0.002f);
}

// The elapsed time has to be an unsigned 32-bit difference: 0x100 - 0xFFFFFF00 wraps to 0x200,
// which is 512.
TEST_F(ClockTest, ElapsedTimeSurvivesTheTickWrap) {
    platform.tick = 0xFFFFFF00u;
    RecordStartTick(clock, platform.platform);
    platform.tick = 0x00000100u;  // 512 ms later, across the wrap
    AdvanceClock(clock, platform.platform);
    EXPECT_FLOAT_EQ(clock.smoothedClock, 512 * 0.001f / 0.92f);
}

TEST_F(ClockTest, AnimationTimeRunsAtTheSpeedFactor) {
    struct Case {
        int speedLevel;
        float speedScale, factor;
    };
    // Ten speed levels change the factor eightfold, 6 to 0.75 to 0.09375, and a higher level is
    // slower. The scale multiplies the result.
    const Case cases[] = {
        {10, 1.0f, 0.75f}, {0, 1.0f, 6.0f}, {20, 1.0f, 0.09375f}, {10, 2.0f, 1.5f}};
    for (const Case& c : cases) {
        tunables.speedLevel = c.speedLevel;
        tunables.speedScale = c.speedScale;
        clock.animationTime = 3.0f;
        AdvanceAnimationTime(clock, tunables, 0.5f);
        EXPECT_FLOAT_EQ(clock.animationTime, 3.0f + 0.5f * c.factor) << c.speedLevel;
        // A negative delta must move the time back rather than be clamped, as a restart depends on
        // it. At factor 0.75 the time goes from 3 to 3.375, then to 3.1875.
        AdvanceAnimationTime(clock, tunables, -0.25f);
        EXPECT_FLOAT_EQ(clock.animationTime, 3.0f + 0.25f * c.factor) << c.speedLevel;
    }
}

TEST_F(ClockTest, FailedStartKeepsTheStartTickAndSeeds) {
    CreateModule();
    platform.tick = 777;
    ASSERT_EQ(SaverBegin(gSaver), 1);
    const FrameClock& moduleClock = gSaver.motion.clock;
    const BehaviourSeeds& moduleSeeds = gSaver.motion.seeds;
    // A copy, since moduleSeeds refers to the live record that the second start could overwrite.
    const BehaviourSeeds kept = moduleSeeds;
    const float keptRate = gSaver.tunables.rotationRate;
    SaverStop(gSaver);

    device.FailCall("CreateTexture", 3);  // the second start's first target
    // Far from 777, so a start tick recorded before the failure would show.
    platform.tick = 99999;
    const int drawsBefore = platform.draws;
    ASSERT_EQ(SaverBegin(gSaver), 0);
    EXPECT_EQ(moduleClock.startTick, 777u);
    EXPECT_EQ(std::memcmp(&moduleSeeds, &kept, sizeof kept), 0);
    EXPECT_EQ(gSaver.tunables.rotationRate, keptRate);
    // A full seeding would have cost 37 draws; the failed start must end before it.
    EXPECT_EQ(platform.draws, drawsBefore + 1) << "only the reseeding draw";
}

TEST_F(ClockTest, RestartGlidesTheClockBackAndRunsTheAnimationBackward) {
    CreateModule();
    platform.tick = 10000;
    ASSERT_EQ(SaverBegin(gSaver), 1);
    const FrameClock& moduleClock = gSaver.motion.clock;
    // Six seconds of 20 ms frames bring the clock to about 5.77 s, the elapsed time less a lag of
    // 11.5 frames.
    for (int frame = 1; frame <= 300; ++frame) {
        platform.tick = 10000 + 20u * static_cast<uint32_t>(frame);
        SaverRender(gSaver);
    }
    SaverStop(gSaver);
    const float oldClock = moduleClock.smoothedClock;
    const float oldTime = moduleClock.animationTime;
    ASSERT_GT(oldClock, 5.0f);

    platform.tick = 200000;
    // The new start tick puts elapsed time back near zero while the smoothed clock stays near
    // 5.77, so the next deltas are negative.
    ASSERT_EQ(SaverBegin(gSaver), 1);
    EXPECT_EQ(moduleClock.smoothedClock, oldClock) << "the clock is not reset by a start";
    std::vector<float> times;
    for (int frame = 1; frame <= 120; ++frame) {
        platform.tick = 200000 + 20u * static_cast<uint32_t>(frame);
        SaverRender(gSaver);
        times.push_back(moduleClock.animationTime);
    }
    EXPECT_LT(times[0], oldTime);
    EXPECT_LT(times[20], times[0]) << "still running backward";
    // The gap to the new elapsed time shrinks by 0.92 a frame: the animation
    // falls by most of speedFactor times the old clock before it turns (the
    // clock bottoms out a little above zero, where the new elapsed time meets it).
    const float lowest = *std::min_element(times.begin(), times.end());
    // With these numbers the clock turns near frame 39 at about 0.8 s, well within the 120 frames.
    // The fall is thus most of the old clock times the factor 0.75, but never all of it, which the
    // two bounds express.
    EXPECT_GT(oldTime - lowest, 0.6f * 0.75f * oldClock);
    EXPECT_LT(oldTime - lowest, 0.75f * oldClock);
    EXPECT_GT(times.back(), lowest) << "moving forward again";
}

}  // namespace
}  // namespace tp::test
