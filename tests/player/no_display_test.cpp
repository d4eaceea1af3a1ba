// Window mode where nothing can show it: the player must stop by itself and
// say what to do instead, not draw unseen at full speed.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/player/process.h"

namespace tp::test {
namespace {

TEST(NoDisplay, EachModeSaysWhichDisplayItMissed) {
    struct Case {
        std::vector<std::string> args, env;
        const char* said;  // the words that name what is missing
        bool recordHint;
    };
    const Case cases[] = {
        {{"--size", "64x36"},
         {"DISPLAY=", "WAYLAND_DISPLAY="},
         "no display (DISPLAY is not set)",
         true},
        // A display nobody serves is named.
        {{"--size", "64x36"}, {"DISPLAY=:97", "WAYLAND_DISPLAY="}, "no display at :97", true},
        {{"--size", "64x36"}, {"SDL_VIDEODRIVER=offscreen"}, "no display", true},
        {{"--size", "64x36"}, {"SDL_VIDEODRIVER=dummy"}, "no display", true},
        {{"--root"}, {"DISPLAY="}, "no display: DISPLAY is not set", false},
        {{"--root"}, {"DISPLAY=:97"}, "cannot open the display :97\n", false},
    };
    TempDir tmp;
    const std::string log = tmp.path + "/log";
    for (const Case& c : cases) {
        const std::string label =
            ::testing::PrintToString(c.args) + ::testing::PrintToString(c.env);
        std::vector<std::string> env = c.env;
        env.push_back("XSCREENSAVER_WINDOW=");
        env.push_back("TMPDIR=" + tmp.path);
        std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const int code = test::Run(argv, 15000, env, log);
        const std::string said = ReadFile(log);
        EXPECT_EQ(code, 1) << label << "\n" << said;  // -1: still running at the deadline
        EXPECT_NE(said.find(c.said), std::string::npos) << label << said;
        EXPECT_EQ(said.find("''"), std::string::npos) << label << said;
        EXPECT_EQ(said.find("record instead with --record") != std::string::npos, c.recordHint)
            << label << said;
    }
}

// A Wayland compositor with no seat (weston's headless back end), alone or
// beside an X display that is gone: SDL would crash inside its start (exit
// 139, no word); the player says what it met, and exits 1.
TEST(NoDisplay, AWaylandCompositorWithoutASeatIsNamedNotCrashedOn) {
    if (access("/usr/bin/weston", X_OK) != 0) GTEST_SKIP() << "weston is not installed";
    TempDir runtime, tmp;
    std::filesystem::permissions(runtime.path, std::filesystem::perms::owner_all);
    const std::string log = tmp.path + "/log";
    const std::string xdg = "XDG_RUNTIME_DIR=" + runtime.path;
    Child weston = Spawn({"/usr/bin/weston", "--backend=headless-backend.so", "--socket=tp-test",
                          "--idle-time=0", "--no-config"},
                         {xdg, "WAYLAND_DISPLAY=", "DISPLAY="}, tmp.path + "/weston.log");
    ASSERT_GT(weston.pid, 0);
    // Polled: the socket comes once the compositor listens.
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
        up = std::filesystem::exists(runtime.path + "/tp-test");
        const timespec pause{0, 50 * 1000 * 1000};
        if (!up) nanosleep(&pause, nullptr);
    }
    ASSERT_TRUE(up) << ReadFile(tmp.path + "/weston.log");
    struct Case {
        std::vector<std::string> env;
        const char* said;
    };
    const Case cases[] = {
        {{"DISPLAY="},
         "no display at Wayland's tp-test: the Wayland compositor tp-test offers no seat"},
        {{"DISPLAY=:97"},
         "no display at :97 or Wayland's tp-test: the X display cannot be opened, "
         "and the Wayland compositor tp-test offers no seat"},
        {{"DISPLAY=", "SDL_VIDEODRIVER=wayland"}, "offers no seat"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = c.env;
        env.insert(env.end(),
                   {xdg, "WAYLAND_DISPLAY=tp-test", "XSCREENSAVER_WINDOW=", "TMPDIR=" + tmp.path});
        const int code = test::Run({TIDEPOOL_PLAYER_BIN, "--size", "64x36"}, 15000, env, log);
        const std::string said = ReadFile(log);
        EXPECT_EQ(code, 1) << c.said << "\n" << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("record instead with --record"), std::string::npos) << said;
    }
    kill(weston.pid, SIGTERM);
    WaitFor(&weston, 10000);
}

}  // namespace
}  // namespace tp::test
