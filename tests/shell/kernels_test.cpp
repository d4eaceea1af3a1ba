// The one kernel record of a start: every field from the path asked for,
// its own kernel where the path has one, and the narrower path's otherwise.
#include "shell/kernels.h"

#include <gtest/gtest.h>

#include "warper/row_kernels.h"

namespace tp {
namespace {

// A new field must get its column in the table below.
static_assert(sizeof(Kernels) == 4 * sizeof(void*));

TEST(Kernels, EveryFieldComesFromThePathOrItsNextNarrowerOne) {
    const Kernels scalar = KernelsFor(SimdPath::Scalar);
    EXPECT_EQ(scalar.nodeLoop, NodeLoopFourLanes);
    EXPECT_EQ(scalar.warp.rows, &ScalarRowKernels());
    EXPECT_EQ(scalar.warp.pad, PadImage);
    EXPECT_EQ(scalar.blend, BlendBytesScalar);

    // Whether the path has a kernel of its own, distinct from the narrower one's.
    const struct {
        SimdPath path, narrower;
        bool nodeLoop, rows, pad, blend;
    } cases[] = {
        {SimdPath::Sse2, SimdPath::Scalar, false, true, true, true},
        {SimdPath::Avx2, SimdPath::Sse2, true, true, true, false},
        {SimdPath::Neon, SimdPath::Scalar, false, true, true, true},
        {SimdPath::Avx512, SimdPath::Avx2, false, true, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(SimdPathName(k.path));
        const Kernels got = KernelsFor(k.path);
        const Kernels narrower = KernelsFor(k.narrower);
        const bool own = SimdPathAvailable(k.path);
        EXPECT_EQ(got.nodeLoop != narrower.nodeLoop, own && k.nodeLoop);
        EXPECT_EQ(got.warp.rows != narrower.warp.rows, own && k.rows);
        EXPECT_EQ(got.warp.pad != narrower.warp.pad, own && k.pad);
        EXPECT_EQ(got.blend != narrower.blend, own && k.blend);
        // Each subsystem's own chooser agrees with the record.
        EXPECT_EQ(got.nodeLoop, NodeLoopFor(k.path));
        EXPECT_EQ(got.warp.rows, WarpKernelsFor(k.path).rows);
        EXPECT_EQ(got.warp.pad, WarpKernelsFor(k.path).pad);
        EXPECT_EQ(got.blend, BlendKernelFor(k.path));
    }
}

}  // namespace
}  // namespace tp
