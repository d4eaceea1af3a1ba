// Window mode where nothing can show it: the player must stop by itself and
// say what to do instead, not draw unseen at full speed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/process.h"

namespace tp::test {
namespace {

TEST(NoDisplay, WindowModeRefusesWithTheRecordHint) {
    const std::vector<std::vector<std::string>> environments = {
        {"DISPLAY=", "WAYLAND_DISPLAY="},
        {"DISPLAY=:97", "WAYLAND_DISPLAY="},  // a display nobody serves
        {"SDL_VIDEODRIVER=offscreen"},
        {"SDL_VIDEODRIVER=dummy"},
    };
    TempDir tmp;
    const std::string log = tmp.path + "/log";
    for (std::vector<std::string> env : environments) {
        const std::string label = ::testing::PrintToString(env);
        env.push_back("XSCREENSAVER_WINDOW=");
        env.push_back(NoLeakCheck());
        env.push_back("TMPDIR=" + tmp.path);
        const int code = test::Run({TIDEPOOL_PLAYER_BIN, "--size", "64x36"}, 15000, env, log);
        EXPECT_EQ(code, 1) << label << "\n" << ReadFile(log);  // -1: still running at the deadline
        EXPECT_NE(ReadFile(log).find("no display"), std::string::npos) << label << ReadFile(log);
        EXPECT_NE(ReadFile(log).find("record instead with --record"), std::string::npos) << label;
    }
}

}  // namespace
}  // namespace tp::test
