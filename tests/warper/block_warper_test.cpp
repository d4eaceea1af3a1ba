/*
 * Runs the block warper on small blocks whose result can be worked out by hand, mostly once for
 * each SIMD path the machine offers. A BlockCall gathers four corner nodes, a pixel rectangle, two
 * blend weights, a pitch and a sampling flag, then runs them against a 256 x 256 image that
 * repeats in both directions. Flat nodes, with the same position at all four corners, make a whole
 * block show one texel, which isolates sampling, wrapping and blending from interpolation. The
 * period shift is also tested alone, and the final test compares WarpBlockReference with a plain
 * evaluation over random corners.
 */
#include "warper/block_warper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/warper/warper_fixture.h"

namespace tp {
namespace {

using test::BlockCall;
using test::Channel;
using test::FlatNode;
using test::kPeriod;
using test::kTexel;
using test::TestImage;

// Fills a destination before the run, so a pixel that still holds it afterwards was not written.
constexpr uint32_t kSentinel = 0xA5A5A5A5u;

TEST(BlockWarper, EmptyBlocksAndMissingBuffersWriteNothing) {
    std::mt19937 rng(1);
    const TestImage image(test::RandomPixels(rng, 65536));
    // No width, no height, both ends reversed, and a block without rows whose x1 - x0 does not fit
    // in 32 bits: that one has to be seen as empty without an overflowing subtraction.
    const struct {
        int32_t x0, y0, x1, y1;
    } blocks[] = {{2, 2, 2, 6}, {2, 2, 6, 2}, {6, 6, 2, 2}, {INT32_MIN, 0, INT32_MAX, 0}};
    for (SimdPath path : test::AvailablePaths()) {
        SCOPED_TRACE(SimdPathName(path));
        std::vector<uint32_t> frame(8 * 8, kSentinel);
        const std::vector<uint32_t> previous(8 * 8, 0);
        for (const auto& b : blocks) {
            // The values go by position: corners top left, top right, bottom left, bottom right;
            // x0, y0, x1, y1 with the ends exclusive; weight of the previous frame, weight of the
            // texel, pitch in pixels, bilinear flag.
            BlockCall call{FlatNode(0, 0),
                           FlatNode(0, 0),
                           FlatNode(0, 0),
                           FlatNode(0, 0),
                           b.x0,
                           b.y0,
                           b.x1,
                           b.y1,
                           224,
                           30,
                           8,
                           1};
            call.Run(path, image, previous.data(), frame.data());
        }
        // A block with real area and a previous weight of 0, which allows a null previous frame.
        // That leaves the null image or null destination as the one reason to write nothing.
        BlockCall whole{FlatNode(0, 0),
                        FlatNode(0, 0),
                        FlatNode(0, 0),
                        FlatNode(0, 0),
                        0,
                        0,
                        8,
                        8,
                        0,
                        255,
                        8,
                        1};
        BlockJob noImage = whole.Job(image, nullptr, frame.data());
        noImage.image = nullptr;
        WarpBlockDispatch(*WarpKernelsFor(path).rows, noImage);
        BlockJob noDestination = whole.Job(image, nullptr, nullptr);
        WarpBlockDispatch(*WarpKernelsFor(path).rows, noDestination);
        for (uint32_t p : frame) ASSERT_EQ(p, kSentinel);
    }
}

TEST(BlockWarper, SameCornersSampleOneTexel) {
    std::mt19937 rng(2);
    std::vector<uint32_t> texels = test::RandomPixels(rng, 65536);
    texels[200 * 256 + 37] = 0x07FF8000u;  // channels 0, 128, 255, 7
    const TestImage image(texels);
    const uint32_t expectNearest = 0x07FF8000u;
    // The values equal c * 255 / 256 rounded down twice: 255 gives 254 and then 253, 128 gives 127
    // and then 126, 7 gives 6 and then 5. Bilinear sampling thus darkens slightly even exactly on
    // a texel.
    const uint32_t expectBilinear = 0x05FD7E00u;  // 0, 126, 253, 5: weights 255, low carries lost
    for (SimdPath path : test::AvailablePaths()) {
        for (uint8_t bilinear : {0, 1}) {
            SCOPED_TRACE(testing::Message() << SimdPathName(path) << " bilinear " << int{bilinear});
            // A row of 13 leaves a remainder for a path that works on four or eight pixels at a
            // time.
            std::vector<uint32_t> frame(13 * 9, kSentinel);
            const WarpNode n = FlatNode(37 * kTexel, 200 * kTexel);
            BlockCall{n, n, n, n, 0, 0, 13, 9, 0, 255, 13, bilinear}.Run(path, image, nullptr,
                                                                         frame.data());
            for (uint32_t p : frame) ASSERT_EQ(p, bilinear ? expectBilinear : expectNearest);
        }
    }
}

TEST(BlockWarper, PeriodShiftMovesTheSmallestCornerIntoTheSecondPeriod) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float u[4];
        float shifted[4];
    } cases[] = {
        {{-1.5f * kPeriod, 0, kPeriod, -0.5f * kPeriod},
         {1.5f * kPeriod, 3 * kPeriod, 4 * kPeriod, 2.5f * kPeriod}},
        {{kPeriod, -kPeriod, 0, 0}, {4 * kPeriod, 2 * kPeriod, 3 * kPeriod, 3 * kPeriod}},
        {{0, 0, -0.25f * kPeriod, 0}, {2 * kPeriod, 2 * kPeriod, 1.75f * kPeriod, 2 * kPeriod}},
        {{0, 7 * kPeriod, 0.5f, 3}, {0, 7 * kPeriod, 0.5f, 3}},  // nothing negative
        {{nan, nan, nan, nan}, {nan, nan, nan, nan}},
    };
    // All four corners move by the same whole number of periods, so their distances stay the same.
    // The expected numbers fit a shift of the smallest corner's -u / period, rounded down, plus 2:
    // for -1.5 that is 1 + 2 = 3, giving 1.5; for -1 it is 3, giving 2; for -0.25 it is 2, giving
    // 1.75. With no negative corner nothing moves.
    for (const auto& k : cases) {
        float u[4] = {k.u[0], k.u[1], k.u[2], k.u[3]};
        ShiftPeriod(&u[0], &u[1], &u[2], &u[3]);
        for (int i = 0; i < 4; ++i) {
            // NaN compares unequal even to itself, so it needs its own check.
            if (std::isnan(k.shifted[i])) {
                EXPECT_TRUE(std::isnan(u[i]));
            } else {
                EXPECT_EQ(u[i], k.shifted[i]) << k.u[0] << " corner " << i;
            }
        }
    }
    // Far out of range: defined, no overflow.
    float u[4] = {-1e30f, 0, 0, 0};
    ShiftPeriod(&u[0], &u[1], &u[2], &u[3]);
    // Looks at a corner that began at 0, so its value is the shift alone.
    EXPECT_TRUE(std::isfinite(u[1]));
}

TEST(BlockWarper, CornersBeyondTheIntegerRangeShowTheSameTexel) {
    // -5 periods is below -2^31 and has no integer form; the shift brings it back.
    std::mt19937 rng(3);
    const TestImage image(test::RandomPixels(rng, 65536));
    for (SimdPath path : test::AvailablePaths()) {
        SCOPED_TRACE(SimdPathName(path));
        // In u the smallest corner is 5 periods less 10 texels below zero, so the shift is 4 + 2 =
        // 6 periods and leaves one period plus 10 texels, which is column 10. In v, 7 periods lead
        // to row 20 the same way.
        const WarpNode far = FlatNode(-5 * kPeriod + 10 * kTexel, -6 * kPeriod + 20 * kTexel);
        std::vector<uint32_t> frame(6 * 5, 0);
        BlockCall{far, far, far, far, 0, 0, 6, 5, 0, 255, 6, 0}.Run(path, image, nullptr,
                                                                    frame.data());
        for (uint32_t p : frame) ASSERT_EQ(p, image.pixels[20 * 256 + 10]);
    }
}

TEST(BlockWarper, ImageWrapsAtTheLastColumnAndRow) {
    std::mt19937 rng(4);
    const TestImage image(test::RandomPixels(rng, 65536));
    // The fractions fu and fv count 256ths of a texel: 0.25 is 64, 0.5 is 128, 0.75 is 192. In the
    // last case v is negative and moves up two periods, to one period plus half a texel: row 0,
    // fraction 128.
    const struct {
        float u, v;
        uint32_t col, row, fu, fv;
    } cases[] = {
        {255.5f * kTexel, 3 * kTexel, 255, 3, 128, 0},           // right neighbour from column 0
        {3.25f * kTexel, 255.75f * kTexel, 3, 255, 64, 192},     // lower neighbours from row 0
        {255.5f * kTexel, 255.5f * kTexel, 255, 255, 128, 128},  // both
        {kPeriod, kPeriod + 9 * kTexel, 0, 9, 0, 0},             // one period is column 0
        {2 * kPeriod + 0.5f * kTexel, -kPeriod + 0.5f * kTexel, 0, 0, 128, 128},
    };
    for (SimdPath path : test::AvailablePaths()) {
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message()
                         << SimdPathName(path) << " u " << k.u / kTexel << " v " << k.v / kTexel);
            const WarpNode n = FlatNode(k.u, k.v);
            uint32_t px[2] = {0, 0};
            BlockCall{n, n, n, n, 0, 0, 1, 1, 0, 255, 1, 1}.Run(path, image, nullptr, &px[0]);
            BlockCall{n, n, n, n, 0, 0, 1, 1, 0, 255, 1, 0}.Run(path, image, nullptr, &px[1]);
            EXPECT_EQ(px[0], test::BilinearSample(image.pixels.data(), k.col, k.row, k.fu, k.fv));
            // Nearest sampling drops the fraction rather than rounding it: 255.75 stays in row 255
            // and does not go on to row 0.
            EXPECT_EQ(px[1], image.pixels[k.row * 256 + k.col]);
        }
    }
}

TEST(BlockWarper, FeedbackSettlesWhereTheWeightsLeaveIt) {
    const TestImage image(std::vector<uint32_t>(65536, 0xFFFFFFFFu));
    const WarpNode n = FlatNode(17 * kTexel, 40 * kTexel);
    for (SimdPath path : test::AvailablePaths()) {
        for (uint8_t bilinear : {0, 1}) {
            SCOPED_TRACE(testing::Message() << SimdPathName(path) << " bilinear " << int{bilinear});
            std::vector<uint32_t> previous(5 * 3, 0), next(5 * 3, 0);
            std::vector<uint32_t> seen;
            for (int frame = 0; frame < 100; ++frame) {
                BlockCall{n, n, n, n, 0, 0, 5, 3, 224, 30, 5, bilinear}.Run(
                    path, image, previous.data(), next.data());
                for (uint32_t p : next) ASSERT_EQ(p, next[0]);
                seen.push_back(Channel(next[0], 3));
                // Each frame feeds the next one. After the swap the newest frame is in previous,
                // which is why the last check below reads it there.
                std::swap(previous, next);
            }
            if (!bilinear) {
                // Each step is (previous * 224 + 255 * 30) / 256, rounded down: 7650 / 256 gives
                // 29, then (6496 + 7650) / 256 gives 55, then 78 and 98.
                EXPECT_EQ(std::vector<uint32_t>(seen.begin(), seen.begin() + 4),
                          (std::vector<uint32_t>{29, 55, 78, 98}));
            }
            // Rounding down stops the climb early: from 232 the step gives 59618 / 256, which is
            // 232 again, while without rounding it would near 239. The bilinear sample of white is
            // 253, not 255, so that run settles at 230.
            EXPECT_EQ(seen.back(), bilinear ? 230u : 232u);
            EXPECT_EQ(previous[0], bilinear ? 0xE6E6E6E6u : 0xE8E8E8E8u);  // alpha too
        }
    }
}

TEST(BlockWarper, BlendAndCopyTouchOnlyTheBlock) {
    std::mt19937 rng(5);
    const TestImage image(test::RandomPixels(rng, 65536));
    const WarpNode n = FlatNode(1 * kTexel, 2 * kTexel);
    const uint32_t sample = image.pixels[2 * 256 + 1];
    for (SimdPath path : test::AvailablePaths()) {
        SCOPED_TRACE(SimdPathName(path));
        // 255 over 255 with 224 / 30 gives 253.
        std::vector<uint32_t> previous(16 * 12, 0xFFFFFFFFu), next(16 * 12, kSentinel);
        const TestImage white(std::vector<uint32_t>(65536, 0xFFFFFFFFu));
        BlockCall{n, n, n, n, 3, 2, 12, 7, 224, 30, 16, 0}.Run(path, white, previous.data(),
                                                               next.data());
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool inside = x >= 3 && x < 12 && y >= 2 && y < 7;
                // (255 * 224 + 255 * 30) / 256 is 253.007, so 253, or 0xFD, in all four channels.
                // The ends 12 and 7 are exclusive.
                ASSERT_EQ(next[y * 16 + x], inside ? 0xFDFDFDFDu : kSentinel) << x << "," << y;
            }
        }
        // prevWeight 0 copies the sample; previous is not read and may be null.
        BlockCall{n, n, n, n, 3, 2, 12, 7, 0, 77, 16, 0}.Run(path, image, nullptr, next.data());
        for (int y = 2; y < 7; ++y) {
            // The texel weight of 77 has no effect: with a previous weight of 0 the sample arrives
            // unscaled.
            for (int x = 3; x < 12; ++x) ASSERT_EQ(next[y * 16 + x], sample);
        }
    }
}

TEST(BlockWarper, MatchesThePlainDefinition) {
    // Smooth fields like the real grid's, at several block sizes, against a
    // one-pixel-at-a-time evaluation built on the public span solvers.
    std::mt19937 rng(6);
    const TestImage image(test::RandomPixels(rng, 65536));
    std::uniform_real_distribution<float> base(-2 * kPeriod, 2 * kPeriod), rate(-kTexel, kTexel);
    const auto node = [&] {
        // Braced values are evaluated left to right, so the random draws reach the fields in a
        // fixed order: u and its three rates, then v and its three. Half the base range is
        // negative, which brings the period shift into play.
        return WarpNode{base(rng), rate(rng), rate(rng), 0.01f * rate(rng),
                        base(rng), rate(rng), rate(rng), 0.01f * rate(rng)};
    };
    for (int trial = 0; trial < 60; ++trial) {
        const int32_t w = 1 + static_cast<int32_t>(rng() % 40),
                      h = 1 + static_cast<int32_t>(rng() % 45);
        const WarpNode tl = node(), tr = node(), bl = node(), br = node();
        // Over six trials this and the flag below cover copying and blending, each with nearest
        // and with bilinear sampling.
        const int32_t prevWeight = trial % 3 == 0 ? 0 : 224;
        const uint8_t bilinear = static_cast<uint8_t>(trial & 1);
        // The block starts at (2, 1), leaving two columns on the left, one on the right and a row
        // above and below. Both outputs begin as sentinels, so comparing the whole buffers also
        // catches writes into that margin.
        const std::vector<uint32_t> previous = test::RandomPixels(rng, size_t(w + 3) * (h + 2));
        std::vector<uint32_t> want(previous.size(), kSentinel), got(previous.size(), kSentinel);
        test::ReferenceBlock(tl, tr, bl, br, 2, 1, 2 + w, 1 + h, previous.data(), prevWeight, 30,
                             want.data(), w + 3, image.pixels.data(), bilinear);
        const BlockCall call{tl, tr, bl, br, 2, 1, 2 + w, 1 + h, prevWeight, 30, w + 3, bilinear};
        WarpBlockReference(call.Job(image, previous.data(), got.data()));
        ASSERT_EQ(got, want) << "trial " << trial << ", " << w << "x" << h;
    }
}

}  // namespace
}  // namespace tp
