/*
 * Checks how a frame is put together, from the blur level's weights and the block edges up to
 * whole frames. The fixture keeps a picture slot, a warp grid, two targets and the composer's
 * state; its Compose takes the weights first and then composes, reading one target and writing the
 * other by the frame number's parity. Expected builds the same frame block by block with the plain
 * evaluation, and the two must match exactly. Tests call MakeTargets before composing, and SetSlot
 * after changing the picture, because the state holds a padded copy that is renewed by change
 * count.
 */
#include "warper/compose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/warper/warper_fixture.h"

namespace tp {
namespace {

using test::kPeriod;
using test::kTexel;

TEST(Compose, FeedbackWeightsPerBlurLevel) {
    const struct {
        int32_t level;
        int32_t prev, texel;
        float feedback;  // to five places, where stated; -1 otherwise
    } cases[] = {{0, 0, 255, 0.0f},
                 {1, 132, 122, -1},
                 {7, 224, 30, 0.88094f},
                 {10, 247, 7, 0.97f},
                 {11, 253, 1, -1}};
    // The stated weights agree with 255 times the share, cut to an integer: 0.88094 * 255 = 224.64
    // gives 224 and 0.11906 * 255 = 30.36 gives 30. In the blending rows each pair adds up to 254,
    // so a white pixel cannot overflow its byte.
    for (const auto& k : cases) {
        float feedback = -1, prev = -1, texel = -1;
        FeedbackWeights(k.level, &feedback, &prev, &texel);
        EXPECT_EQ(static_cast<int32_t>(prev), k.prev) << k.level;
        EXPECT_EQ(static_cast<int32_t>(texel), k.texel) << k.level;
        // A feedback of -1 in the table means that no value is stated for this level, so only the
        // weights are checked.
        if (k.feedback >= 0) {
            EXPECT_NEAR(feedback, k.feedback, 5e-6f) << k.level;
        }
    }
}

TEST(Compose, BlocksTileTheTargetExactly) {
    const struct {
        int32_t size;
        int span;
        std::vector<int32_t> starts;
    } cases[] = {
        {256, 34, {0, 15, 30, 45, 60, 75, 90, 105, 120, 135, 150, 165, 180, 195, 210, 225, 240}},
        {256, 26, {0, 19, 39, 59, 78, 98, 118, 137, 157, 177, 196, 216, 236}},
        {128, 34, {0, 7, 15, 22, 30, 37, 45, 52, 60, 67, 75, 82, 90, 97, 105, 112, 120}},
    };
    for (const auto& k : cases) {
        std::vector<int32_t> starts;
        // Blocks span two grid steps, hence g += 2. The edge is g * size / span rounded down: 2 *
        // 256 / 26 = 19.7 gives 19 and 4 * 256 / 26 = 39.4 gives 39, so widths vary between 19 and
        // 20. As one block ends at the edge where the next starts, there is no gap or overlap.
        for (int g = 0; g < k.span; g += 2) starts.push_back(BlockEdge(g, k.size, k.span));
        EXPECT_EQ(starts, k.starts) << k.size << " / " << k.span;
        // The edge at the full span must be the size itself, or the last block would stop short of
        // the target's border.
        EXPECT_EQ(BlockEdge(k.span, k.size, k.span), k.size);
    }
}

class ComposeFrameTest : public testing::Test {
  protected:
    void SetUp() override {
        std::mt19937 rng(11);
        slot_ = test::RandomPixels(rng, 65536);
        SetSlot(256, 256);
        FillGrid();
    }

    // One frame as the module takes it: the weights, then the composition.
    // Frame n reads target n mod 2 and writes target (n + 1) mod 2.
    void Compose(uint32_t frame, bool previousLocked = true, bool nextLocked = true) {
        // Taken again for every frame, so a test can change the blur level between frames. The
        // weights have to be in the state before ComposeFrame uses it.
        TakeFeedbackWeights(compose_, tunables_.motionBlurLevel);
        FramePixels pixels;
        pixels.image = slot_.data();
        pixels.imageWidth = slotWidth_;
        pixels.imageHeight = slotHeight_;
        pixels.imageChangeCount = changeCount_;
        // A target that could not be locked is passed as null.
        pixels.previous = previousLocked ? targets_[frame & 1u].data() : nullptr;
        pixels.next = nextLocked ? targets_[(frame + 1u) & 1u].data() : nullptr;
        pixels.width = width_;
        pixels.height = height_;
        ComposeFrame(compose_, grid_, pixels, tunables_);
    }

    // Changes only the stated size and the count, not the pixels. The buffer keeps its 65536
    // texels, so a stated size must not exceed that.
    void SetSlot(int32_t width, int32_t height) {
        slotWidth_ = width;
        slotHeight_ = height;
        ++changeCount_;
    }

    void MakeTargets(int32_t width, int32_t height) {
        // The fixed seed gives the same targets for the same size each time; the generator runs on
        // from one target to the next, so the two differ.
        std::mt19937 rng(12);
        for (auto& target : targets_) {
            target = test::RandomPixels(rng, static_cast<size_t>(width) * height);
        }
        width_ = width;
        height_ = height;
    }

    // A smooth field with rates that match the node spacing, plus a twist.
    void FillGrid() {
        for (int i = 0; i < kGridColumns; ++i) {
            for (int j = 0; j < kGridRows; ++j) {
                const float x = static_cast<float>(i) / 34.0f, y = static_cast<float>(j) / 26.0f;
                WarpNode& n = grid_.node[i][j];
                // u begins at about -0.3 of a period on the left and passes zero on its way right,
                // so some blocks need the period shift and others do not.
                n.u = kPeriod * (0.8f * x - 0.3f) + 9 * kTexel * std::sin(7.0f * y);
                n.v = kPeriod * (0.7f * y + 0.2f) + 6 * kTexel * std::cos(5.0f * x);
                n.uDx = 1.1f * kTexel;
                n.uDy = 0.3f * kTexel * std::cos(3.0f * x);
                n.uDxDy = 0.001f * kTexel;
                n.vDx = -0.2f * kTexel;
                n.vDy = 0.9f * kTexel;
                n.vDxDy = -0.002f * kTexel * y;
            }
        }
    }

    // The frame the plain evaluation gives, tiled as stated: grid column gx
    // at pixel gx * W / 34, grid row gy at gy * H / 26.
    std::vector<uint32_t> Expected(const std::vector<uint32_t>& previous,
                                   std::vector<uint32_t> next, int32_t prevWeight,
                                   int32_t texelWeight, uint8_t bilinear) const {
        const int32_t w = width_, h = height_;
        const auto& node = grid_.node;
        // The last starts are 24 and 32, because each block also reads the nodes two steps on, up
        // to row 26 and column 34.
        for (int gy = 0; gy <= 24; gy += 2) {
            for (int gx = 0; gx <= 32; gx += 2) {
                test::ReferenceBlock(
                    node[gx][gy], node[gx + 2][gy], node[gx][gy + 2], node[gx + 2][gy + 2],
                    gx * w / 34, gy * h / 26, (gx + 2) * w / 34, (gy + 2) * h / 26, previous.data(),
                    prevWeight, texelWeight, next.data(), w, slot_.data(), bilinear);
            }
        }
        // next came in by value, so any pixel that no block covers would keep the target's old
        // content in the expected frame.
        return next;
    }

    std::vector<uint32_t> slot_;
    int32_t slotWidth_ = 0, slotHeight_ = 0;
    uint32_t changeCount_ = 0;
    ComposeState compose_;
    WarpGrid grid_{};
    std::vector<uint32_t> targets_[2];
    int32_t width_ = 0, height_ = 0;
    Tunables tunables_;
};

TEST_F(ComposeFrameTest, RendersTheWholeFrameLikeTheReference) {
    const struct {
        int32_t width, height;
        int32_t blurLevel, prevWeight, texelWeight;
        uint8_t bilinear;
        SimdPath path;
    } cases[] = {
        {256, 256, 7, 224, 30, 1, BestSimdPath()},   {256, 256, 7, 224, 30, 0, BestSimdPath()},
        {256, 256, 0, 0, 255, 1, BestSimdPath()},    {128, 96, 10, 247, 7, 1, BestSimdPath()},
        {300, 170, 7, 224, 30, 0, SimdPath::Scalar}, {256, 256, 1, 132, 122, 1, SimdPath::Scalar},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.width << "x" << k.height << " level " << k.blurLevel << " bilinear "
                     << int{k.bilinear} << " " << SimdPathName(k.path));
        MakeTargets(k.width, k.height);
        tunables_.motionBlurLevel = k.blurLevel;
        tunables_.bilinearSampling = k.bilinear;
        compose_.kernels = WarpKernelsFor(k.path);
        // An odd and an even frame exercise both directions: frame 5 reads target 1 and writes
        // target 0, then frame 6 reads what frame 5 wrote.
        for (uint32_t frame : {5u, 6u}) {
            const int prev = static_cast<int>(frame & 1u), next = 1 - prev;
            const std::vector<uint32_t> before = targets_[prev];
            // Worked out before Compose, which overwrites the target that Expected starts from.
            const std::vector<uint32_t> want =
                Expected(before, targets_[next], k.prevWeight, k.texelWeight, k.bilinear);
            Compose(frame);
            EXPECT_EQ(targets_[prev], before);
            ASSERT_EQ(targets_[next], want) << "frame " << frame;
            // A new picture in the same buffer shows in the next frame: the
            // change count alone says the padded copy is stale.
            std::mt19937 rng(frame);
            const std::vector<uint32_t> fresh = test::RandomPixels(rng, 65536);
            // Copied into the existing storage so that the address stays the same; replacing the
            // vector could move it and give the change away by pointer.
            std::copy(fresh.begin(), fresh.end(), slot_.begin());
            SetSlot(256, 256);
        }
    }
}

TEST_F(ComposeFrameTest, OtherImageSizesOrAMissingFrameLeaveTheNextFrameAlone) {
    // Each case spoils one thing only: the slot's height, its width, the previous frame or the
    // next frame.
    const struct {
        int32_t slotWidth, slotHeight;
        bool previousLocked, nextLocked;
    } cases[] = {
        {256, 128, true, true},
        {255, 256, true, true},
        {256, 256, false, true},
        {256, 256, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.slotWidth << "x" << k.slotHeight << " previous "
                                        << k.previousLocked << " next " << k.nextLocked);
        MakeTargets(64, 48);
        SetSlot(k.slotWidth, k.slotHeight);
        // Frame 4 is even, so it reads target 0 and would write target 1.
        const std::vector<uint32_t> next = targets_[1];
        Compose(4, k.previousLocked, k.nextLocked);
        EXPECT_EQ(targets_[1], next);
    }
}

}  // namespace
}  // namespace tp
