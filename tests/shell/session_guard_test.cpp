// One live session, on one thread: a second session and calls from a second
// thread get their failure values and leave the live one as it was. The
// thread case is run under ThreadSanitizer by tools/ci.d/tsan.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "shell/state.h"
#include "tidepool/embed.h"
#include "tidepool/memory_device.h"

namespace tp {
namespace {

// A session drawing the bundled pictures on a memory device.
struct LiveSession {
    LiveSession() {
        session.UseDevice(&device);
        properties.viewWidth = 64;
        properties.viewHeight = 36;
        properties.addonDirectory = TIDEPOOL_SOURCE_DIR;  // its resources/textures
    }
    bool Start() { return session.Create(properties) == 0 && session.Begin() == 1; }
    uint32_t frames() const { return LiveSessionState()->shell.frameCounter; }

    MemoryDevice device;
    HostProperties properties{};
    Session session;
};

TEST(SessionGuard, ASecondLiveSessionIsRefusedAndChangesNothing) {
    LiveSession live;
    ASSERT_TRUE(live.Start());
    live.session.Render();
    const SaverState* core = LiveSessionState();
    const uint32_t frames = live.frames();

    testing::internal::CaptureStderr();
    {
        Session second;
        MemoryDevice other;
        second.UseDevice(&other);
        EXPECT_EQ(second.Create(live.properties), 1);
        EXPECT_EQ(second.Begin(), 0);
        EXPECT_EQ(second.Render(), 0);
        second.Stop();
        second.UsePictureFolder("/elsewhere");
        second.UseLibrary(true);
        EXPECT_FALSE(second.libraryStats().active);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("second session"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;

    // The live one is untouched: same core, still running, its frames go on.
    EXPECT_EQ(LiveSessionState(), core);
    EXPECT_TRUE(core->shell.running);
    EXPECT_EQ(core->shell.pictureFolder, nullptr);
    EXPECT_FALSE(core->textures.libraryMode);
    EXPECT_EQ(live.frames(), frames);
    live.session.Render();
    EXPECT_EQ(live.frames(), frames + 1);
    live.session.Stop();
}

TEST(SessionGuard, ASessionAfterTheLastOneEndedIsLive) {
    { LiveSession first; }
    LiveSession next;
    EXPECT_TRUE(next.Start());
    next.session.Stop();
}

TEST(SessionGuard, CallsFromASecondThreadAtOnceAreRefused) {
    LiveSession live;
    ASSERT_TRUE(live.Start());
    testing::internal::CaptureStderr();
    std::atomic<bool> go{false};
    std::atomic<int> accepted{0};
    std::thread intruder([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 200; ++i) {
            if (live.session.Create(live.properties) != 1) ++accepted;
            if (live.session.Begin() != 0) ++accepted;
            live.session.Render();
            live.session.Stop();
            live.session.UsePictureFolder("/elsewhere");
        }
    });
    go.store(true);
    constexpr uint32_t kFrames = 200;
    const uint32_t before = live.frames();
    for (uint32_t i = 0; i < kFrames; ++i) live.session.Render();
    intruder.join();
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(accepted.load(), 0);
    // None of the intruder's Renders or Stops counted: the run went on, one
    // frame per call of the host's own thread.
    EXPECT_EQ(live.frames(), before + kFrames);
    EXPECT_TRUE(LiveSessionState()->shell.running);
    EXPECT_EQ(LiveSessionState()->shell.pictureFolder, nullptr);
    EXPECT_NE(said.find("second thread"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    live.session.Stop();
}

}  // namespace
}  // namespace tp
