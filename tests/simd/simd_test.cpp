/*
 * Checks how a SIMD path is chosen by name and which kernels may run under it. The tests ask the
 * CPU what it can run and derive their expectations from the answer, so the same tables hold on
 * any machine. On AArch64 builds that are not scalar-only, a further test makes sure that the NEON
 * kernels are really there.
 */
#include "simd/simd.h"

#include <gtest/gtest.h>

#include "textures/blend.h"
#include "warper/block_warper.h"
#include "warper/row_kernels.h"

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
    // Names must match exactly: a null, an empty string, another case, a stray space or newline,
    // or part of a name counts as no request and gives the best path.
    for (const char* unknown : {static_cast<const char*>(nullptr), "", "AVX2", "avx2 ", " sse2",
                                "sse", "avx1024", "AVX512", "scalar\n", "auto"}) {
        SCOPED_TRACE(unknown == nullptr ? "(null)" : unknown);
        EXPECT_EQ(ChooseSimdPath(unknown), best);
    }
}

// Having a narrower width is not enough: the NEON and SSE2 paths reject each other's kernels,
// while the scalar one fits both families.
TEST(SimdPath, KernelsFitTheirOwnPathAndNarrowerOnesOfTheirFamily) {
    const struct {
        SimdPath chosen, kernel;
        bool fits;  // when the kernel's path is available
    } cases[] = {
        {SimdPath::Avx2, SimdPath::Avx2, true},    {SimdPath::Avx2, SimdPath::Sse2, true},
        {SimdPath::Avx2, SimdPath::Scalar, true},  {SimdPath::Sse2, SimdPath::Avx2, false},
        {SimdPath::Scalar, SimdPath::Sse2, false}, {SimdPath::Neon, SimdPath::Sse2, false},
        {SimdPath::Sse2, SimdPath::Neon, false},   {SimdPath::Neon, SimdPath::Neon, true},
        {SimdPath::Neon, SimdPath::Scalar, true},  {SimdPath::Avx512, SimdPath::Avx512, true},
        {SimdPath::Avx512, SimdPath::Avx2, true},  {SimdPath::Avx512, SimdPath::Sse2, true},
        {SimdPath::Avx2, SimdPath::Avx512, false}, {SimdPath::Neon, SimdPath::Avx512, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << SimdPathName(c.chosen) << " " << SimdPathName(c.kernel));
        // A row marked true still expects false on a CPU that can't run the kernel, such as an
        // AVX2 kernel on a NEON machine.
        EXPECT_EQ(SimdKernelFits(c.chosen, c.kernel), c.fits && SimdPathAvailable(c.kernel));
    }
}

#if defined(__aarch64__) && !defined(TIDEPOOL_SCALAR_ONLY)
// Every path-against-scalar test on AArch64 would compare the scalar
// kernels with themselves if the NEON ones fell out of the build.
TEST(SimdPath, AArch64RunsItsNeonKernels) {
    ASSERT_EQ(BestSimdPath(), SimdPath::Neon);
    EXPECT_NE(WarpKernelsFor(SimdPath::Neon).rows, &ScalarRowKernels());
    EXPECT_NE(WarpKernelsFor(SimdPath::Neon).pad, &PadImage);
    EXPECT_NE(BlendKernelFor(SimdPath::Neon), &BlendBytesScalar);
}
#endif

}  // namespace
}  // namespace tp
