#include "warper/compose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/fake_device.h"
#include "tests/warper/warper_fixture.h"

namespace tp {
namespace {

using test::FakeDevice;
using test::FakeTexture;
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
    for (const auto& k : cases) {
        float feedback = -1, prev = -1, texel = -1;
        FeedbackWeights(k.level, &feedback, &prev, &texel);
        EXPECT_EQ(static_cast<int32_t>(prev), k.prev) << k.level;
        EXPECT_EQ(static_cast<int32_t>(texel), k.texel) << k.level;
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
        for (int g = 0; g < k.span; g += 2) starts.push_back(BlockEdge(g, k.size, k.span));
        EXPECT_EQ(starts, k.starts) << k.size << " / " << k.span;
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
    void TearDown() override { device_.ReleaseEverything(); }

    // One frame as the module takes it: the weights, then the composition.
    void Compose(uint32_t frame) {
        TakeFeedbackWeights(compose_, tunables_.motionBlurLevel);
        ComposeFrame(compose_, grid_, slots_, targets_, frame, tunables_);
    }

    void SetSlot(int32_t width, int32_t height) {
        TextureSlots& slots = slots_;
        slots.pixels[0] = reinterpret_cast<uint8_t*>(slot_.data());
        slots.width[0] = width;
        slots.height[0] = height;
        ++slots.changeCount;
    }

    void MakeTargets(int32_t width, int32_t height) {
        std::mt19937 rng(12);
        for (int t = 0; t < 2; ++t) {
            Texture* texture = nullptr;
            device_.CreateTexture(width, height, 1, kUsageDynamic, Format::A8R8G8B8, Pool::Default,
                                  &texture);
            targets_.texture[t] = texture;
            Target(t)->pixels = test::RandomPixels(rng, static_cast<size_t>(width) * height);
        }
        targets_.targetWidth = width;
        targets_.targetHeight = height;
        device_.ClearLog();
    }
    FakeTexture* Target(int t) const { return static_cast<FakeTexture*>(targets_.texture[t]); }

    // A smooth field with rates that match the node spacing, plus a twist.
    void FillGrid() {
        for (int i = 0; i < kGridColumns; ++i) {
            for (int j = 0; j < kGridRows; ++j) {
                const float x = static_cast<float>(i) / 34.0f, y = static_cast<float>(j) / 26.0f;
                WarpNode& n = grid_.node[i][j];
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
        const int32_t w = targets_.targetWidth, h = targets_.targetHeight;
        const auto& node = grid_.node;
        for (int gy = 0; gy <= 24; gy += 2) {
            for (int gx = 0; gx <= 32; gx += 2) {
                test::ReferenceBlock(
                    node[gx][gy], node[gx + 2][gy], node[gx][gy + 2], node[gx + 2][gy + 2],
                    gx * w / 34, gy * h / 26, (gx + 2) * w / 34, (gy + 2) * h / 26, previous.data(),
                    prevWeight, texelWeight, next.data(), w, slot_.data(), bilinear);
            }
        }
        return next;
    }

    // The surface operations in order, as "lock0" for LockRect on target 0.
    std::string SurfaceCalls() const {
        std::string calls;
        for (const auto& c : device_.calls) {
            const char* op = c.op == "GetSurfaceLevel"  ? "get"
                             : c.op == "LockRect"       ? "lock"
                             : c.op == "UnlockRect"     ? "unlock"
                             : c.op == "ReleaseSurface" ? "release"
                                                        : c.op.c_str();
            if (!calls.empty()) calls += ' ';
            calls += op + std::to_string(c.texture);
        }
        return calls;
    }

    FakeDevice device_;
    std::vector<uint32_t> slot_;
    ComposeState compose_;
    WarpGrid grid_{};
    TextureSlots slots_;  // slot 0 borrows slot_
    RenderTargets targets_;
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
        compose_.rows = &RowKernelsFor(k.path);
        for (uint32_t frame : {5u, 6u}) {
            // Frame n reads target n mod 2 and writes target (n + 1) mod 2.
            const int prev = static_cast<int>(frame & 1u), next = 1 - prev;
            const std::vector<uint32_t> before = Target(prev)->pixels;
            const std::vector<uint32_t> want =
                Expected(before, Target(next)->pixels, k.prevWeight, k.texelWeight, k.bilinear);
            Compose(frame);
            EXPECT_EQ(Target(prev)->pixels, before);
            ASSERT_EQ(Target(next)->pixels, want) << "frame " << frame;
            // A new picture in slot 0 shows in the next frame.
            std::mt19937 rng(frame);
            slot_ = test::RandomPixels(rng, 65536);
            SetSlot(256, 256);
        }
        device_.ReleaseEverything();
    }
}

TEST_F(ComposeFrameTest, LocksBothTargetsOnceAndReleasesInOrder) {
    MakeTargets(64, 48);
    Compose(3);  // previous is target 1, next target 0
    EXPECT_EQ(SurfaceCalls(), "get1 lock1 get0 lock0 unlock0 release0 unlock1 release1");
    EXPECT_EQ(device_.HeldSurfaces(), 0);
    EXPECT_EQ(device_.LockedSurfaces(), 0);
}

TEST_F(ComposeFrameTest, OtherSlotSizesOrFailedLocksLeaveTheNextTargetAlone) {
    const struct {
        int32_t slotWidth, slotHeight;
        const char* failOp;
        int failCall;
        const char* calls;  // previous is target 0, next target 1
    } cases[] = {
        {256, 128, nullptr, 0, "get0 lock0 get1 lock1 unlock1 release1 unlock0 release0"},
        {255, 256, nullptr, 0, "get0 lock0 get1 lock1 unlock1 release1 unlock0 release0"},
        {256, 256, "LockRect", 1, "get0 lock0 get1 lock1 unlock1 release1 release0"},
        {256, 256, "LockRect", 2, "get0 lock0 get1 lock1 release1 unlock0 release0"},
        {256, 256, "GetSurfaceLevel", 1, "get0 get1 lock1 unlock1 release1"},
        {256, 256, "GetSurfaceLevel", 2, "get0 lock0 get1 unlock0 release0"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.slotWidth << "x" << k.slotHeight << " failing "
                                        << (k.failOp ? k.failOp : "nothing") << " #" << k.failCall);
        device_.ReleaseEverything();
        device_ = FakeDevice{};
        MakeTargets(64, 48);
        SetSlot(k.slotWidth, k.slotHeight);
        if (k.failOp != nullptr) device_.FailCall(k.failOp, k.failCall);
        const std::vector<uint32_t> next = Target(1)->pixels;
        Compose(4);
        EXPECT_EQ(Target(1)->pixels, next);
        EXPECT_EQ(SurfaceCalls(), k.calls);
        EXPECT_EQ(device_.HeldSurfaces(), 0);
        EXPECT_EQ(device_.LockedSurfaces(), 0);
    }
}

}  // namespace
}  // namespace tp
