#include "simd/simd.h"

#include <gtest/gtest.h>

namespace tp {
namespace {

TEST(SimdPath, RequestPicksEveryAvailablePathAndIgnoresTheRest) {
    const SimdPath best = BestSimdPath();
    ASSERT_TRUE(SimdPathAvailable(best));
    EXPECT_TRUE(SimdPathAvailable(SimdPath::Scalar)) << "scalar must stay reachable";
    for (SimdPath path : kSimdPaths) {
        SCOPED_TRACE(SimdPathName(path));
        EXPECT_EQ(ChooseSimdPath(SimdPathName(path)), SimdPathAvailable(path) ? path : best);
    }
    for (const char* unknown : {static_cast<const char*>(nullptr), "", "AVX2", "avx2 ", " sse2",
                                "sse", "avx512", "scalar\n", "auto"}) {
        SCOPED_TRACE(unknown == nullptr ? "(null)" : unknown);
        EXPECT_EQ(ChooseSimdPath(unknown), best);
    }
}

TEST(SimdPath, KernelsFitTheirOwnPathAndNarrowerOnesOfTheirFamily) {
    const struct {
        SimdPath chosen, kernel;
        bool fits;  // when the kernel's path is available
    } cases[] = {
        {SimdPath::Avx2, SimdPath::Avx2, true},    {SimdPath::Avx2, SimdPath::Sse2, true},
        {SimdPath::Avx2, SimdPath::Scalar, true},  {SimdPath::Sse2, SimdPath::Avx2, false},
        {SimdPath::Scalar, SimdPath::Sse2, false}, {SimdPath::Neon, SimdPath::Sse2, false},
        {SimdPath::Sse2, SimdPath::Neon, false},   {SimdPath::Neon, SimdPath::Neon, true},
        {SimdPath::Neon, SimdPath::Scalar, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << SimdPathName(c.chosen) << " " << SimdPathName(c.kernel));
        EXPECT_EQ(SimdKernelFits(c.chosen, c.kernel), c.fits && SimdPathAvailable(c.kernel));
    }
}

}  // namespace
}  // namespace tp
