#include "player/sdl_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tidepool/device.h"

namespace tp::player {
namespace {

// The device over SDL's software renderer drawing into a plain surface, so
// that no display is needed and the pixels can be read back.
class SdlDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, 1, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        SDL_SetRenderDrawColor(renderer_, 0, 0, 255, 255);  // blue shows through if blended
        SDL_RenderClear(renderer_);
    }
    void TearDown() override {
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (surface_ != nullptr) SDL_FreeSurface(surface_);
    }

    // Draws a 2 x 1 target (black, then white, both alpha 0) over the row
    // the way the module presents it, and returns the row's red bytes.
    std::vector<int> Present() {
        SdlDevice device(renderer_);
        Texture* texture = nullptr;
        EXPECT_EQ(
            device.CreateTexture(2, 1, 1, kUsageDynamic, Format::A8R8G8B8, Pool::Default, &texture),
            0);
        Surface* level = nullptr;
        EXPECT_EQ(texture->GetSurfaceLevel(0, &level), 0);
        LockedRect locked{};
        EXPECT_EQ(level->LockRect(&locked, 0), 0);
        const uint8_t bgra[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        std::memcpy(locked.bits, bgra, sizeof(bgra));
        level->UnlockRect();
        level->Release();

        device.SetRenderState(RenderState::AlphaBlendEnable, 0);
        device.SetSamplerState(0, SamplerState::MagFilter, kFilterLinear);
        device.SetTexture(0, texture);
        const float w = kWidth;
        const PresentVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                       {w, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                                       {w, 1, 0, 1, 0xFFFFFFFFu, 1, 1},
                                       {0, 1, 0, 1, 0xFFFFFFFFu, 0, 1}};
        EXPECT_EQ(
            device.DrawPrimitiveUP(PrimitiveType::TriangleFan, 2, quad, sizeof(PresentVertex)), 0);
        texture->Release();
        SDL_RenderPresent(renderer_);

        std::vector<int> red;
        const auto* row = static_cast<const uint8_t*>(surface_->pixels);
        for (int x = 0; x < kWidth; ++x) red.push_back(row[x * 4 + 2]);
        return red;
    }

    static constexpr int kWidth = 8;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(SdlDeviceTest, AlphaDoesNotShowThroughAndTheStretchIsLinear) {
    const std::vector<int> red = Present();
    const auto* row = static_cast<const uint8_t*>(surface_->pixels);
    // Blending off: the white texel stays white although its alpha is 0.
    EXPECT_EQ(red.back(), 255);
    EXPECT_EQ(row[(kWidth - 1) * 4 + 0], 255) << "the clear colour shows through";
    // Linear, not nearest: something between black and white in the middle.
    int between = 0;
    for (int v : red) between += v > 20 && v < 235;
    EXPECT_GE(between, 2) << ::testing::PrintToString(red);
}

}  // namespace
}  // namespace tp::player
