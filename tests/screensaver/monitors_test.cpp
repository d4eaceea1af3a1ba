#include "screensaver/monitors.h"

#include <gtest/gtest.h>

namespace tp::saver {
namespace {

bool Overlaps(const MonitorRect& a, const MonitorRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The faked desktop: a 1920 x 1080 primary, and a smaller 1280 x 1024
// monitor left of it at negative x, a little lower.
const std::vector<MonitorRect> kTwoMonitors = {
    {0, 0, 1920, 1080, true},
    {-1280, 56, 0, 1080, false},
};

TEST(MonitorLayout, EachMonitorShowsTheFrameInItsOwnShapeAndNoWindowSpansTwo) {
    const MonitorLayout layout = LayOutMonitors(kTwoMonitors);
    ASSERT_EQ(layout.windows.size(), 2u);
    EXPECT_EQ(layout.frameWidth, 1920);
    EXPECT_EQ(layout.frameHeight, 1080);
    // The drawing monitor shows the whole frame; the 5:4 one its middle
    // 1350 x 1080, cut about the centre, never squashed.
    const SourceRect want[2] = {{0, 0, 1920, 1080}, {285, 0, 1350, 1080}};
    for (size_t i = 0; i < layout.windows.size(); ++i) {
        const MonitorWindow& w = layout.windows[i];
        EXPECT_EQ(w.sourceX, want[i].x) << i;
        EXPECT_EQ(w.sourceY, want[i].y) << i;
        EXPECT_EQ(w.sourceWidth, want[i].width) << i;
        EXPECT_EQ(w.sourceHeight, want[i].height) << i;
        int covered = 0;
        for (const MonitorRect& m : kTwoMonitors) covered += Overlaps(w.area, m) ? 1 : 0;
        EXPECT_EQ(covered, 1) << "window " << i << " spans " << covered << " monitors";
    }
    // Each monitor, the one at negative x too, is covered exactly.
    EXPECT_EQ(layout.windows[0].area.left, 0);
    EXPECT_EQ(layout.windows[0].area.right, 1920);
    EXPECT_TRUE(layout.windows[0].drawsFrame);
    EXPECT_EQ(layout.windows[1].area.left, -1280);
    EXPECT_EQ(layout.windows[1].area.top, 56);
    EXPECT_EQ(layout.windows[1].area.right, 0);
    EXPECT_EQ(layout.windows[1].area.bottom, 1080);
    EXPECT_FALSE(layout.windows[1].drawsFrame);
}

// The frame may be smaller than the view it is drawn for, or of another
// shape (the classic 256 x 256): the cut is the view's, in frame pixels.
TEST(MonitorLayout, AnotherScreenShowsTheViewsMiddleInItsShape) {
    struct Case {
        int32_t frameWidth, frameHeight, viewWidth, viewHeight, screenWidth, screenHeight;
        SourceRect want;
    };
    const Case cases[] = {
        {1920, 1080, 1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},
        {1920, 1080, 1920, 1080, 1080, 1920, {656, 0, 608, 1080}},   // portrait beside
        {1920, 1080, 1920, 1080, 2560, 1080, {0, 135, 1920, 810}},   // wider than the view
        {2133, 1200, 3840, 2160, 1280, 1024, {316, 0, 1500, 1200}},  // a frame within a budget
        {256, 256, 1920, 1080, 1280, 1024, {38, 0, 180, 256}},       // the classic frame
        {256, 256, 1920, 1080, 3840, 2160, {0, 0, 256, 256}},        // the same shape: all
        {256, 256, 0, 0, 800, 600, {0, 0, 256, 256}},                // no view: all
    };
    for (const Case& c : cases) {
        const SourceRect r = CropForScreen(c.frameWidth, c.frameHeight, c.viewWidth, c.viewHeight,
                                           c.screenWidth, c.screenHeight);
        EXPECT_EQ(r.x, c.want.x) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(r.y, c.want.y) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(r.width, c.want.width) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(r.height, c.want.height) << c.screenWidth << "x" << c.screenHeight;
    }
}

TEST(MonitorLayout, DrawsAtTheLargestMonitorOnce) {
    struct Case {
        const char* what;
        std::vector<MonitorRect> monitors;
        size_t windows;
        int32_t frameWidth, frameHeight;
        int32_t drawingLeft, drawingTop;  // the window the core draws on
    };
    // clang-format off
    const Case cases[] = {
        {"one monitor", {{0, 0, 800, 600, true}}, 1, 800, 600, 0, 0},
        {"a larger secondary above the primary",
         {{0, 0, 1280, 720, true}, {0, -1440, 2560, 0, false}}, 2, 2560, 1440, 0, -1440},
        {"equal sizes: the primary draws",
         {{1920, 0, 3840, 1080, false}, {0, 0, 1920, 1080, true}}, 2, 1920, 1080, 0, 0},
        {"equal sizes, no primary listed: the first",
         {{-1920, 0, 0, 1080, false}, {0, 0, 1920, 1080, false}}, 2, 1920, 1080, -1920, 0},
        {"a mirrored pair is one window",
         {{0, 0, 1024, 768, false}, {0, 0, 1024, 768, true}}, 1, 1024, 768, 0, 0},
        {"empty monitors are left out",
         {{0, 0, 0, 768, false}, {5, 5, 5, 5, false}, {0, 0, 640, 480, true}}, 1, 640, 480, 0, 0},
        {"three in a row",
         {{-800, 0, 0, 600, false}, {0, 0, 1600, 900, true}, {1600, 0, 2400, 600, false}},
         3, 1600, 900, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        const MonitorLayout layout = LayOutMonitors(c.monitors);
        ASSERT_EQ(layout.windows.size(), c.windows) << c.what;
        EXPECT_EQ(layout.frameWidth, c.frameWidth) << c.what;
        EXPECT_EQ(layout.frameHeight, c.frameHeight) << c.what;
        int drawing = 0;
        for (const MonitorWindow& w : layout.windows) drawing += w.drawsFrame ? 1 : 0;
        EXPECT_EQ(drawing, 1) << c.what;
        EXPECT_TRUE(layout.windows[0].drawsFrame) << c.what;
        EXPECT_EQ(layout.windows[0].area.left, c.drawingLeft) << c.what;
        EXPECT_EQ(layout.windows[0].area.top, c.drawingTop) << c.what;
    }
    EXPECT_TRUE(LayOutMonitors({}).windows.empty());
}

// The once-a-second check of a full-screen run: any change of a monitor's
// place, size or primacy, or of the count, is a different layout.
TEST(SameMonitors, TellsAnyChangeOfTheScreens) {
    const std::vector<MonitorRect> two = {{0, 0, 1920, 1080, true}, {1920, 0, 3200, 1024, false}};
    struct Case {
        const char* what;
        std::vector<MonitorRect> now;
        bool same;
    };
    // clang-format off
    const Case cases[] = {
        {"unchanged", two, true},
        {"a mode change on the second", {{0, 0, 1920, 1080, true}, {1920, 0, 3120, 1024, false}}, false},
        {"the primary moved", {{0, 0, 1920, 1080, false}, {1920, 0, 3200, 1024, true}}, false},
        {"one went", {{0, 0, 1920, 1080, true}}, false},
        {"one came", {two[0], two[1], {-800, 0, 0, 600, false}}, false},
        {"none listed", {}, false},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(SameMonitors(two, c.now), c.same) << c.what;
}

}  // namespace
}  // namespace tp::saver
