#include "player/frame_rate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tp::player {
namespace {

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
