// The host boundary abused through the real exports: long runs of rounds,
// calls out of order, null records and strings, and a render-target failure
// at every fallible call, with a picture on show so that frames compose.
// The strict device frees textures at their last release, so the sanitizer
// build sees any use after release and any leak.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/state.h"
#include "tests/shell/fresh_state.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/strict_device.h"
#include "tests/textures/fixtures.h"
#include "tidepool/host.h"

namespace tp::test {
namespace {

class LifecycleAbuseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FreshSaverState(platform.platform);
        get_addon(&callbacks);
        properties.viewWidth = 800;
        properties.viewHeight = 600;
        std::filesystem::create_directories(pictures.path() / "resources/textures");
        pictures.Write("resources/textures/a.bmp", EncodeBmp(Quadrants(64, 48), BmpKind::Rgb24));
        directory = pictures.path().string();
        properties.addonDirectory = directory.c_str();
    }
    void TearDown() override {
        Stop();
        FreshSaverState(platform.platform);
        EXPECT_EQ(device.faults, 0);
        EXPECT_EQ(device.LockedSurfaces(), 0);
        EXPECT_EQ(device.HeldSurfaces(), 0);
    }

    int32_t CreateOn(StrictDevice& on) {
        properties.device = static_cast<Device*>(&on);
        return Create(nullptr, &properties);
    }

    // A frame inside a run draws once (composing the picture when the folder
    // has one); outside a run it touches nothing.
    void ExpectFrame(bool running, bool picture) {
        const int calls = device.calls, draws = device.draws;
        EXPECT_EQ(callbacks.RenderSaver(), 0);
        if (running) {
            EXPECT_EQ(device.draws, draws + 1);
            if (picture) {
                EXPECT_NE(gSaver.textures.slots.pixels[0], nullptr) << "no picture shown";
            }
        } else {
            EXPECT_EQ(device.calls, calls) << "a frame outside a run touched the device";
        }
    }

    ScratchFolder pictures;
    std::string directory;
    ScriptedCore platform;
    StrictDevice device;
    HostProperties properties{};
    SaverCallbacks callbacks{};
};

TEST_F(LifecycleAbuseTest, TenThousandRoundsLeaveNothingHeld) {
    properties.addonDirectory = "/nonexistent/tidepool";  // no picture: keeps rounds quick
    StrictDevice other;
    for (int round = 0; round < 10000; ++round) {
        // Switching devices between runs must not carry targets across.
        StrictDevice& on = round % 7 == 3 ? other : device;
        ASSERT_EQ(CreateOn(on), 0);
        platform.tick = static_cast<uint32_t>(round) * 977u;
        ASSERT_EQ(callbacks.BeginSaver(), 1) << "round " << round;
        for (int frame = 0; frame < 3; ++frame) {
            platform.tick += 16;
            ASSERT_EQ(callbacks.RenderSaver(), 0);
        }
        Stop();
        ASSERT_EQ(on.LiveTextures(), 0) << "round " << round;
    }
    EXPECT_EQ(other.faults, 0);
    EXPECT_EQ(device.draws + other.draws, 30000);
}

// Call sequences a careless host might make, checked against the rule that
// only a successful start until the next Stop draws frames. Steps:
// C create, N create with a null record, Z create with null strings,
// 0 create with a null device, B start, R frame, S stop, D destroy.
TEST_F(LifecycleAbuseTest, OutOfOrderCallsFollowTheRunRule) {
    const char* const sequences[] = {
        "R",         // a frame before anything
        "B",         // a start before any Create
        "NB",        // a null record stores no device
        "SS",        // Stop twice with no run
        "CBBRRS",    // BeginSaver twice without Stop
        "CBRSSR",    // Stop twice, then a frame
        "CBRSBRS",   // a restart after Stop
        "ZBRRS",     // null strings read as empty
        "CBNRS",     // a null record during a run changes nothing
        "CBRCRS",    // Create again during a run
        "CBRDRS",    // Destroy does not end the run
        "CBR0BRS",   // a failed start during a run ends it; Stop still frees
        "CBR0RCRS",  // no frame reaches a null device, even during a run
        "DSBCBRDS",  // everything early, then a normal run
    };
    for (const char* sequence : sequences) {
        SCOPED_TRACE(sequence);
        FreshSaverState(platform.platform);
        bool haveDevice = false, running = false, picture = false;
        for (const char* step = sequence; *step != '\0'; ++step) {
            switch (*step) {
                case 'C':
                    EXPECT_EQ(CreateOn(device), 0);
                    haveDevice = picture = true;
                    break;
                case 'N':
                    EXPECT_EQ(Create(nullptr, nullptr), 4);
                    break;
                case 'Z': {
                    HostProperties bare{};
                    bare.device = static_cast<Device*>(&device);
                    bare.viewWidth = 640;
                    bare.viewHeight = 480;
                    EXPECT_EQ(Create(nullptr, &bare), 0);
                    haveDevice = true;
                    picture = false;
                    break;
                }
                case '0': {
                    HostProperties none = properties;
                    none.device = nullptr;
                    EXPECT_EQ(Create(nullptr, &none), 0);
                    haveDevice = false;
                    break;
                }
                case 'B':
                    EXPECT_EQ(callbacks.BeginSaver(), haveDevice ? 1 : 0);
                    running = haveDevice;
                    break;
                case 'R':
                    ExpectFrame(running && haveDevice, picture);
                    break;
                case 'S':
                    Stop();
                    running = false;
                    break;
                case 'D':
                    Destroy();
                    break;
            }
            EXPECT_LE(device.LiveTextures(), 2) << "after step " << *step;
        }
        Stop();
        EXPECT_EQ(device.LiveTextures(), 0);
    }
}

// A failure at each fallible call of a start, first from idle and then
// while a run is active: the start reports 0, frames draw nothing, nothing
// stays locked, a later start works, and Stop frees everything.
TEST_F(LifecycleAbuseTest, TargetFailureAtEveryPoint) {
    for (bool duringRun : {false, true}) {
        for (int point = 1;; ++point) {
            SCOPED_TRACE(std::string(duringRun ? "during a run" : "from idle") + ", failing call " +
                         std::to_string(point));
            FreshSaverState(platform.platform);
            StrictDevice failing;
            ASSERT_EQ(CreateOn(failing), 0);
            if (duringRun) {
                ASSERT_EQ(callbacks.BeginSaver(), 1);
                callbacks.RenderSaver();
            }
            failing.failAt = failing.fallibleCalls + point;
            if (callbacks.BeginSaver() == 1) {
                // Past the last fallible call: every point has been tried.
                EXPECT_GT(point, 1);
                Stop();
                EXPECT_EQ(failing.LiveTextures(), 0);
                break;
            }
            EXPECT_EQ(failing.LockedSurfaces(), 0);
            EXPECT_EQ(failing.HeldSurfaces(), 0);
            EXPECT_LE(failing.LiveTextures(), 2);
            const int calls = failing.calls;
            EXPECT_EQ(callbacks.RenderSaver(), 0);
            EXPECT_EQ(failing.calls, calls) << "a frame after a failed start touched the device";

            ASSERT_EQ(callbacks.BeginSaver(), 1) << "a later start works again";
            EXPECT_EQ(failing.LiveTextures(), 2);
            callbacks.RenderSaver();
            EXPECT_EQ(failing.draws, duringRun ? 2 : 1);
            Stop();
            Stop();
            EXPECT_EQ(failing.LiveTextures(), 0);
            EXPECT_EQ(failing.faults, 0);
            ASSERT_LT(point, 100) << "the start never stops failing";
        }
    }
}

// Destroy and unload keep the targets (only Stop releases them); the host
// lets go of them at its own teardown, and nothing else is left behind.
TEST_F(LifecycleAbuseTest, UnloadWithoutStopLeavesOnlyTheTargets) {
    ASSERT_EQ(CreateOn(device), 0);
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    callbacks.RenderSaver();
    Destroy();
    EXPECT_EQ(device.LiveTextures(), 2);
    FreshSaverState(platform.platform);  // unload and load again
    EXPECT_EQ(device.LiveTextures(), 2);
    device.ReleaseEverything();
}

}  // namespace
}  // namespace tp::test
