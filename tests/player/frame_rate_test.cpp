#include "player/frame_rate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tp::player {
namespace {

TEST(VsyncCheck, DistrustsOnlyARunOfPresentsThatWaitForNothing) {
    struct Case {
        const char* what;
        std::vector<double> intervalsMs;  // at 60 Hz
        bool trusted;
    };
    const std::vector<double> real(30, 16.7);
    std::vector<double> queueFilling = {0.3, 0.4, 0.2, 0.5};
    queueFilling.insert(queueFilling.end(), real.begin(), real.end());
    std::vector<double> spinning(30, 0.8);
    std::vector<double> spinThenReal = spinning;
    spinThenReal.insert(spinThenReal.end(), real.begin(), real.end());  // once lost, stays lost
    std::vector<double> slowFrames(30, 40.0);  // late, not fast: the screen still paces
    std::vector<double> nineFastThenReal(9, 1.0);
    nineFastThenReal.insert(nineFastThenReal.end(), real.begin(), real.end());
    const Case cases[] = {
        {"real vsync", real, true},
        {"a few fast presents while the swap queue fills", queueFilling, true},
        {"nine fast in a row", nineFastThenReal, true},
        {"presents that never wait", spinning, false},
        {"spinning, then real", spinThenReal, false},
        {"slow frames", slowFrames, true},
    };
    for (const Case& c : cases) {
        VsyncCheck check(60.0);
        bool trusted = true;
        for (double ms : c.intervalsMs) trusted = check.Present(ms);
        EXPECT_EQ(trusted, c.trusted) << c.what;
    }
}

TEST(FrameRateMeter, CountsFramesOverAboutASecond) {
    FrameRateMeter meter;
    EXPECT_FALSE(meter.Frame(5000));  // the first frame only starts the count
    bool changed = false;
    for (uint64_t ms = 5020; ms <= 6000; ms += 20) changed = meter.Frame(ms);
    EXPECT_TRUE(changed);
    EXPECT_EQ(meter.text(), "50.0 fps");
}

}  // namespace
}  // namespace tp::player
