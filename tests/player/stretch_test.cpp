#include "player/stretch.h"

#include <gtest/gtest.h>

#include <vector>

namespace tp::player {
namespace {

void FullQuad(PresentVertex (&quad)[4], float w, float h) {
    quad[0] = {0, 0, 0, 1, 0xFFFFFFFFu, 0, 0};
    quad[1] = {w, 0, 0, 1, 0xFFFFFFFFu, 1, 0};
    quad[2] = {w, h, 0, 1, 0xFFFFFFFFu, 1, 1};
    quad[3] = {0, h, 0, 1, 0xFFFFFFFFu, 0, 1};
}

std::vector<uint8_t> Stretch(const std::vector<uint8_t>& bgra, int sw, int sh, int vw, int vh,
                             float qw, float qh) {
    PresentVertex quad[4];
    FullQuad(quad, qw, qh);
    std::vector<uint8_t> rgb(static_cast<size_t>(vw) * vh * 3, 0xAB);
    Stretcher st;
    StretchToRgb(&st, bgra.data(), sw, sh, quad, rgb.data(), vw, vh);
    return rgb;
}

TEST(Stretch, SameSizeKeepsEveryPixelAndSwapsToRgb) {
    // Alpha 0 must not darken anything: blending is off.
    const std::vector<uint8_t> bgra = {1, 2, 3, 0, 10, 20, 30, 255, 40, 50, 60, 7, 70, 80, 90, 0};
    EXPECT_EQ(Stretch(bgra, 2, 2, 2, 2, 2, 2),
              (std::vector<uint8_t>{3, 2, 1, 30, 20, 10, 60, 50, 40, 90, 80, 70}));
}

// A frame of the view's size on the full quad is copied straight; any other
// size, or a quad that moves or flips it, is scaled.
TEST(Stretch, OnlyAFrameOfTheViewsSizeOnTheFullQuadShowsOneToOne) {
    PresentVertex full[4];
    FullQuad(full, 1920, 1080);
    EXPECT_TRUE(ShowsOneToOne(full, 1920, 1080, 1920, 1080));
    EXPECT_FALSE(ShowsOneToOne(full, 256, 256, 1920, 1080));
    EXPECT_FALSE(ShowsOneToOne(full, 1920, 1080, 1920, 1200));
    PresentVertex flipped[4];
    FullQuad(flipped, 1920, 1080);
    flipped[0].v = 1, flipped[2].v = 0;
    EXPECT_FALSE(ShowsOneToOne(flipped, 1920, 1080, 1920, 1080));
    PresentVertex smaller[4];
    FullQuad(smaller, 960, 540);
    EXPECT_FALSE(ShowsOneToOne(smaller, 1920, 1080, 1920, 1080));
    EXPECT_FALSE(ShowsOneToOne(full, 0, 0, 0, 0));
}

TEST(Stretch, BilinearWithClampedEdges) {
    struct Case {
        std::vector<uint8_t> bgra;
        int sw, sh, vw, vh;
        float qw, qh;
        std::vector<uint8_t> red;  // the red channel of the view, row by row
    };
    const Case cases[] = {
        // Black then white, doubled: the outer pixels clamp, the inner ones mix 1/4 and 3/4.
        {{0, 0, 0, 0, 255, 255, 255, 0}, 2, 1, 4, 1, 4, 1, {0, 64, 191, 255}},
        // One texel fills any view.
        {{0, 0, 200, 0}, 1, 1, 3, 2, 3, 2, {200, 200, 200, 200, 200, 200}},
        // Vertical as horizontal.
        {{0, 0, 0, 0, 0, 0, 255, 0}, 1, 2, 1, 4, 1, 4, {0, 64, 191, 255}},
        // Halving picks the mean of each pair.
        {{0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0, 250, 0}, 4, 1, 2, 1, 2, 1, {50, 225}},
        // A quad over the left half leaves the rest black.
        {{0, 0, 90, 0}, 1, 1, 4, 1, 2, 1, {90, 90, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> rgb = Stretch(c.bgra, c.sw, c.sh, c.vw, c.vh, c.qw, c.qh);
        std::vector<uint8_t> red;
        for (size_t i = 0; i < rgb.size(); i += 3) red.push_back(rgb[i]);
        EXPECT_EQ(red, c.red) << c.sw << "x" << c.sh << " -> " << c.vw << "x" << c.vh;
    }
}

}  // namespace
}  // namespace tp::player
