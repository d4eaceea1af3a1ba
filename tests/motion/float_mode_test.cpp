// The floating-point bracket: it sets single precision, round to nearest and
// all masks, reports whether it changed anything, and restores what was there.
#include "motion/float_mode.h"

#include <gtest/gtest.h>

#include <cfenv>

namespace tp {
namespace {

#if defined(__i386__) || defined(__x86_64__)

struct Start {
    uint32_t x87, mxcsr;
    bool changes;
};

TEST(WarpFloatMode, EntersSingleNearestMaskedAndRestores) {
    const FloatMode original = CurrentFloatMode();
    const Start starts[] = {
        {0x037F, 0x1F80, true},   // extended precision: the usual x87 state
        {0x027F, 0x1F80, true},   // double precision
        {0x0C7F, 0x1F80, true},   // single precision but rounding toward zero
        {0x0072, 0x1F80, true},   // single, nearest, some traps enabled
        {0x007F, 0x3F80, true},   // x87 right, SSE rounding down
        {0x007F, 0x1D80, true},   // x87 right, SSE divide-by-zero trap on
        {0x107F, 0x9F80, false},  // right already; bit 12 and flush-to-zero are not ours
    };
    for (const Start& s : starts) {
        FloatMode setup{};
        setup.x87ControlWord = s.x87;
        setup.mxcsr = s.mxcsr;
        LeaveWarpFloatMode(setup);

        const FloatMode saved = EnterWarpFloatMode();
        const FloatMode inside = CurrentFloatMode();
        LeaveWarpFloatMode(saved);
        const FloatMode after = CurrentFloatMode();
        LeaveWarpFloatMode(original);

        EXPECT_EQ(saved.changed, s.changes) << std::hex << s.x87 << " " << s.mxcsr;
        EXPECT_EQ(saved.x87ControlWord, s.x87);
        EXPECT_EQ(saved.mxcsr, s.mxcsr);
        EXPECT_EQ(inside.x87ControlWord, (s.x87 & ~0x0F00u) | 0x003Fu) << std::hex << s.x87;
        EXPECT_EQ(inside.mxcsr, (s.mxcsr & ~0x6000u) | 0x1F80u) << std::hex << s.mxcsr;
        EXPECT_EQ(after.x87ControlWord, s.x87);
        EXPECT_EQ(after.mxcsr, s.mxcsr);
    }
}

#endif

TEST(WarpFloatMode, RoundsToNearestInsideAndRestoresTheRounding) {
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    const FloatMode saved = EnterWarpFloatMode();
    const int inside = std::fegetround();
    LeaveWarpFloatMode(saved);
    const int after = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_TRUE(saved.changed);
    EXPECT_EQ(inside, FE_TONEAREST);
    EXPECT_EQ(after, FE_UPWARD);
}

}  // namespace
}  // namespace tp
