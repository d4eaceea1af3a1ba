// The detail setting's frames: classic keeps the module's, full is the
// view, auto the view within its budget and in its shape; the picture size
// follows the frame.
#include <gtest/gtest.h>

#include "tidepool/embed.h"

namespace tp::test {
namespace {

TEST(PlanFrame, EachDetailForViewsPeopleOwn) {
    struct Case {
        Detail detail;
        int32_t viewWidth, viewHeight;
        int64_t budget;
        FramePlan want;
    };
    constexpr int64_t kBudget = 2'560'000;
    const Case cases[] = {
        {Detail::Classic, 1920, 1080, kBudget, {0, 0, 256}},
        {Detail::Full, 1920, 1080, kBudget, {1920, 1080, 1024}},
        {Detail::Auto, 1920, 1080, kBudget, {1920, 1080, 512}},  // within the budget
        {Detail::Full, 3840, 2160, kBudget, {3840, 2160, 2048}},
        {Detail::Auto, 3840, 2160, kBudget, {2133, 1200, 1024}},   // its shape, within the budget
        {Detail::Auto, 2160, 3840, kBudget, {1200, 2133, 1024}},   // a portrait view likewise
        {Detail::Full, 7680, 4320, kBudget, {7680, 4320, 2048}},   // pictures stop at 2048
        {Detail::Full, 10240, 4320, kBudget, {8868, 3741, 2048}},  // the core's largest frame
        {Detail::Auto, 20000, 100, int64_t{1} << 40, {16384, 81, 2048}},  // its longest side
        {Detail::Full, 640, 360, kBudget, {640, 360, 512}},
        {Detail::Full, 512, 512, kBudget, {512, 512, 256}},
        {Detail::Full, 513, 100, kBudget, {513, 100, 512}},
        {Detail::Full, 1, 1, kBudget, {1, 1, 256}},
        {Detail::Auto, 100000, 1, 1000, {1000, 1, 256}},  // never a side of 0
        {Detail::Auto, 0, 1080, kBudget, {0, 0, 256}},    // no view yet: the module's
        {Detail::Full, 1920, -1, kBudget, {0, 0, 256}},
    };
    for (const Case& c : cases) {
        const FramePlan got = PlanFrame(c.detail, c.viewWidth, c.viewHeight, c.budget);
        EXPECT_EQ(got.width, c.want.width) << c.viewWidth << "x" << c.viewHeight;
        EXPECT_EQ(got.height, c.want.height) << c.viewWidth << "x" << c.viewHeight;
        EXPECT_EQ(got.slotSize, c.want.slotSize) << c.viewWidth << "x" << c.viewHeight;
        if (got.width == 0) continue;
        EXPECT_LE(int64_t{got.width} * got.height,
                  c.detail == Detail::Auto ? c.budget : int64_t{7680} * 4320);
    }
}

}  // namespace
}  // namespace tp::test
