// Window mode where nothing can show it: the player must stop by itself and
// say what to do instead, not draw unseen at full speed.
#include <gtest/gtest.h>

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
        env.push_back(NoLeakCheck());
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

}  // namespace
}  // namespace tp::test
