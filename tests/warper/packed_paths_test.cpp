// The packed paths against the scalar reference: identical bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "tests/warper/warper_fixture.h"

namespace tp {
namespace {

using test::BlockCall;
using test::kPeriod;
using test::kTexel;
using test::TestImage;

// Mostly plausible warp values, now and then an extreme one.
float RandomValue(std::mt19937& rng, float scale) {
    std::uniform_real_distribution<float> plain(-scale, scale);
    // Four cases in 64, one value in 16 on average, are extreme. The 1e12 factor takes even the
    // smallest scale used here far outside int32.
    switch (rng() % 64) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2:
            return -std::numeric_limits<float>::infinity();
        case 3:
            return plain(rng) * 1e12f;
        default:
            return plain(rng);
    }
}

WarpNode RandomNode(std::mt19937& rng) {
    // u and v share this base, but each corner draws its own, so the corners of a block can lie
    // several periods apart. The braces below evaluate left to right, which keeps the draws in a
    // fixed order for a given seed.
    const float base = std::uniform_real_distribution<float>(-3 * kPeriod, 3 * kPeriod)(rng);
    return WarpNode{base + RandomValue(rng, 8 * kTexel),
                    RandomValue(rng, kTexel),
                    RandomValue(rng, kTexel),
                    RandomValue(rng, 0.05f * kTexel),
                    base + RandomValue(rng, 8 * kTexel),
                    RandomValue(rng, kTexel),
                    RandomValue(rng, kTexel),
                    RandomValue(rng, 0.05f * kTexel)};
}

// Frames hold exactly the block, so a read or write outside it is caught
// by the sanitizer build.
void ExpectSameAsScalar(SimdPath path, const BlockCall& call, const TestImage& image,
                        const std::vector<uint32_t>& previous) {
    const size_t size = static_cast<size_t>(call.stride) * call.y1;
    // Both frames start with the same fill, so a pixel that one path writes and the other leaves
    // alone shows up as a difference.
    std::vector<uint32_t> want(size, 0x5A5A5A5Au), got(size, 0x5A5A5A5Au);
    call.Run(SimdPath::Scalar, image, previous.data(), want.data());
    call.Run(path, image, previous.data(), got.data());
    // On a mismatch ASSERT_EQ returns from this helper only; the caller's loops go on to the next
    // block.
    ASSERT_EQ(got, want) << SimdPathName(path) << " bilinear " << int{call.bilinear}
                         << " prevWeight " << call.prevWeight << " size " << call.x1 << "x"
                         << call.y1;
}

TEST(PackedPaths, MatchScalarOnRandomBlocks) {
    std::mt19937 rng(20240611);
    TestImage image(test::RandomPixels(rng, 65536));
    for (SimdPath path : test::AvailablePaths()) {
        // Scalar would be compared with itself. Where no other path is available, the loop has
        // nothing to compare and the test passes.
        if (path == SimdPath::Scalar) continue;
        for (int trial = 0; trial < 1500; ++trial) {
            if (trial % 100 == 0) {
                image.pixels = test::RandomPixels(rng, 65536);
                // The padded copy is separate storage, so it must be rebuilt after the pixels are
                // replaced.
                image.Repad();
            }
            // Widths run from 0 to 40 and heights from 0 to 23, so empty blocks are among the
            // trials.
            BlockCall call{RandomNode(rng),
                           RandomNode(rng),
                           RandomNode(rng),
                           RandomNode(rng),
                           0,
                           0,
                           static_cast<int32_t>(rng() % 41),
                           static_cast<int32_t>(rng() % 24),
                           0,
                           255,
                           1,
                           0};
            // An empty width still gets a stride of 1. With a height above 0 the frame then has
            // pixels, and an unwanted write into them can be seen.
            call.stride = std::max(call.x1, 1);
            call.bilinear = static_cast<uint8_t>(trial & 1);
            // Zero weight (copy), the real pairs, and any byte weights.
            const int32_t pairs[][2] = {{0, 255}, {224, 30}, {253, 1}, {132, 122}};
            // Four trials in five use a listed pair, whose weights add up to 254 or 255. The
            // random ones can add up to 510, so a channel sum can reach 255 * 510 = 130050 and
            // pass the 65535 at which ReferenceBlock clamps.
            if (trial % 5 < 4) {
                call.prevWeight = pairs[trial % 4][0];
                call.texelWeight = pairs[trial % 4][1];
            } else {
                call.prevWeight = static_cast<int32_t>(rng() % 256);
                call.texelWeight = static_cast<int32_t>(rng() % 256);
            }
            const std::vector<uint32_t> previous =
                test::RandomPixels(rng, size_t(call.stride) * call.y1);
            ExpectSameAsScalar(path, call, image, previous);
        }
    }
}

TEST(PackedPaths, MatchScalarAcrossTheWrap) {
    // Rows that run across column 255, row 255 and U = 2^29, smooth enough
    // to hit every lane position of a step.
    std::mt19937 rng(7);
    const TestImage image(test::RandomPixels(rng, 65536));
    // Sized for the widest block: a stride of 64 by 40 rows.
    const std::vector<uint32_t> previous = test::RandomPixels(rng, 64 * 40);
    const struct {
        float u, v, uDx, vDy;
    } cases[] = {
        {250 * kTexel, 100 * kTexel, 0.37f * kTexel, 0.11f * kTexel},  // column 255 to 0
        {100 * kTexel, 250 * kTexel, 0.05f * kTexel, 0.29f * kTexel},  // row 255 to 0
        {kPeriod - 5 * kTexel, kPeriod - 3 * kTexel, 0.23f * kTexel, 0.31f * kTexel},
        {-7 * kTexel, -2 * kTexel, 0.41f * kTexel, 0.17f * kTexel},  // negative, shifted
    };
    for (SimdPath path : test::AvailablePaths()) {
        if (path == SimdPath::Scalar) continue;
        for (const auto& k : cases) {
            // Widths around 4, 8 and 16 pixels, and larger ones, give whole steps with and without
            // leftover pixels.
            for (int width : {1, 3, 4, 7, 8, 9, 15, 16, 17, 33, 64}) {
                const float w = static_cast<float>(width), h = 40.0f;
                // The right and bottom corners lie exactly where the rates lead, so the spans are
                // straight lines and their square and cubic terms vanish but for rounding.
                const WarpNode tl{k.u, 0, k.uDx, 0, k.v, k.vDy, 0, 0};
                const WarpNode tr{k.u + k.uDx * w, 0, k.uDx, 0, k.v, k.vDy, 0, 0};
                const WarpNode bl{k.u, 0, k.uDx, 0, k.v + k.vDy * h, k.vDy, 0, 0};
                const WarpNode br{k.u + k.uDx * w, 0, k.uDx, 0, k.v + k.vDy * h, k.vDy, 0, 0};
                for (uint8_t bilinear : {0, 1}) {
                    for (int32_t prevWeight : {0, 224}) {
                        // The stride stays 64 for narrow blocks too, so the columns to the right
                        // of the block must keep their fill.
                        BlockCall call{tl,    tr, bl,         br, 0,  0,
                                       width, 40, prevWeight, 30, 64, bilinear};
                        ExpectSameAsScalar(path, call, image, previous);
                    }
                }
            }
        }
    }
}

TEST(PackedPaths, MatchScalarBlendingInPlace) {
    // previous and destination the same buffer: each pixel is blended once.
    std::mt19937 rng(8);
    const TestImage image(test::RandomPixels(rng, 65536));
    for (SimdPath path : test::AvailablePaths()) {
        // 3 is less than a four-pixel step, 8 is a whole eight-pixel step, and 13 and 21 leave 5
        // pixels over after steps of eight.
        for (int width : {3, 8, 13, 21}) {
            BlockCall call{RandomNode(rng),
                           RandomNode(rng),
                           RandomNode(rng),
                           RandomNode(rng),
                           0,
                           0,
                           width,
                           5,
                           224,
                           30,
                           width,
                           1};
            const std::vector<uint32_t> start = test::RandomPixels(rng, size_t(width) * 5);
            // Each run overwrites the buffer it reads, so each needs its own copy of the start.
            // Blending a pixel twice would show: with a black texel, 200 becomes 200 * 224 >> 8 =
            // 175 once, but 153 after a second pass.
            std::vector<uint32_t> want = start, got = start;
            call.Run(SimdPath::Scalar, image, want.data(), want.data());
            call.Run(path, image, got.data(), got.data());
            ASSERT_EQ(got, want) << SimdPathName(path) << " width " << width;
        }
    }
}

}  // namespace
}  // namespace tp

namespace tp {
namespace {

// The AVX-512 loops run only where the CPU has them; the comparisons above
// take them in then. Say so where it has not, rather than pass in silence.
TEST(PackedPaths, Avx512WhereTheCpuHasIt) {
    if (!SimdPathAvailable(SimdPath::Avx512))
        GTEST_SKIP() << "this build or CPU has no AVX-512 (F, BW, VL): its loops are not tested";
    // If both entries named the same row loops, the comparisons above would pass for Avx512
    // without running loops of its own.
    EXPECT_NE(WarpKernelsFor(SimdPath::Avx512).rows, WarpKernelsFor(SimdPath::Avx2).rows);
}

// Every path's padded copy is the reference's, wrap column and row included,
// at every N.
TEST(PaddedCopy, EveryPathMatchesThePlainOne) {
    std::mt19937 rng(7);
    for (int log2 = kMinImageLog2; log2 <= kMaxImageLog2; ++log2) {
        const size_t n = size_t{1} << log2;
        const std::vector<uint32_t> image = test::RandomPixels(rng, n * n);
        PaddedImage reference(log2);
        ASSERT_EQ(reference.log2(), log2);
        PadImage(image.data(), &reference);
        for (const SimdPath path : test::AvailablePaths()) {
            PaddedImage copy(log2);
            // Filled with a pattern first, so that a texel the path fails to write differs from
            // the reference. The comparison spans texels(), padding included.
            std::memset(copy.texel(), 0xA5, copy.texels() * sizeof(uint32_t));
            WarpKernelsFor(path).pad(image.data(), &copy);
            EXPECT_EQ(
                std::memcmp(copy.texel(), reference.texel(), copy.texels() * sizeof(uint32_t)), 0)
                << SimdPathName(path) << " N " << n;
        }
    }
}

}  // namespace
}  // namespace tp
