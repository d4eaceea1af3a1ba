// Pictures in their own proportions: the centred cut of the decoder, and a
// disc in a 3:2 picture drawn as a disc on views of other shapes, in a
// frame that barely moves and in one that turns, through the in-process
// API. Squeezed, the same disc is an ellipse, which is what the cut and the
// shaped warp space are there to prevent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shell/state.h"
#include "tests/support/scripted_platform.h"
#include "tests/textures/fixtures.h"
#include "textures/image_decoder.h"
#include "textures/resample.h"
#include "tidepool/embed.h"
#include "tidepool/memory_device.h"
#include "tidepool/memory_texture.h"

namespace tp::test {
namespace {

TEST(CentreCrop, KeepsTheMiddleInTheAskedShape) {
    struct Case {
        uint32_t width, height;
        float aspect;
        bool turned;
        CropRect want;
    };
    const Case cases[] = {
        {600, 400, 16.0f / 9, false, {0, 31, 600, 337}},   // wider view: rows go
        {600, 400, 9.0f / 16, false, {187, 0, 225, 400}},  // portrait view: columns go
        {600, 400, 1.5f, false, {0, 0, 600, 400}},         // same shape: all of it
        {600, 400, 0.0f, false, {0, 0, 600, 400}},         // squeeze: all of it
        // Stored 600 x 400, shown 400 x 600 (a quarter turn): the cut is
        // made in stored terms, the shown shape 9:16 being 16:9 stored.
        {600, 400, 9.0f / 16, true, {0, 31, 600, 338}},  // 337.5, rounded up here
        {4000, 10, 9.0f / 16, false, {1997, 0, 6, 10}},  // a panorama keeps its middle
        {1, 1000, 16.0f, false, {0, 499, 1, 1}},         // never below one pixel
    };
    for (const Case& c : cases) {
        const CropRect r = CentreCrop(c.width, c.height, c.aspect, c.turned);
        EXPECT_EQ(r.x, c.want.x) << c.width << "x" << c.height << " @" << c.aspect;
        EXPECT_EQ(r.y, c.want.y) << c.width << "x" << c.height << " @" << c.aspect;
        EXPECT_EQ(r.width, c.want.width) << c.width << "x" << c.height << " @" << c.aspect;
        EXPECT_EQ(r.height, c.want.height) << c.width << "x" << c.height << " @" << c.aspect;
    }
}

// Three bands across: red, green, blue thirds.
Image Bands(int width, int height) {
    Image image{width, height, {}};
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int band = x * 3 / width;
            image.pixels[static_cast<size_t>(y) * width + x] =
                band == 0 ? Rgba{255, 0, 0, 255}
                          : (band == 1 ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 255, 255});
        }
    }
    return image;
}

// A panorama in a portrait view keeps its middle band, however it is
// stored; squeezed, all three bands are in the slot.
TEST(CentreCrop, PanoramaInAPortraitViewKeepsItsMiddle) {
    const ScratchFolder folder;
    const Image bands = Bands(900, 150);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool library;
    };
    const Case cases[] = {
        {"wide.bmp", EncodeBmp(bands, BmpKind::Rgb24), false},
        {"wide.jpg", EncodeJpeg(bands, JpegKind::Baseline), false},
    };
    for (const Case& c : cases) {
        const std::string path = folder.Write(c.name, c.bytes);
        for (const float aspect : {9.0f / 16, 0.0f}) {
            DecodeLimits limits;
            limits.libraryFormats = c.library;
            limits.cropAspect = aspect;
            Texture* texture = DecodeImageFile(path.c_str(), 256, 256, limits);
            ASSERT_NE(texture, nullptr) << c.name;
            const uint8_t* slot = static_cast<MemoryTexture*>(texture)->bytes();
            for (const int x : {2, 128, 253}) {
                const Rgba p = SlotPixel(slot, x, 128);
                const bool green = p.g > 200 && p.r < 60 && p.b < 60;
                EXPECT_EQ(green, aspect > 0.0f || x == 128)
                    << c.name << " x " << x << " @" << aspect;
            }
            texture->Release();
        }
    }
}

// A 3:2 picture, black but for a white disc of 0.3 of its height across
// at its centre.
Image DiscPicture() {
    const int width = 600, height = 400;
    Image image{width, height, {}};
    image.pixels.resize(static_cast<size_t>(width) * height);
    const double radius = height * 0.15;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = x + 0.5 - width / 2.0, dy = y + 0.5 - height / 2.0;
            const bool in = dx * dx + dy * dy <= radius * radius;
            image.pixels[static_cast<size_t>(y) * width + x] =
                in ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
        }
    }
    return image;
}

// The shape of the largest bright blob that stays clear of the frame's
// edges, as shown on a view of viewWidth x viewHeight: its long axis over
// its short one (1 for a disc), from its second moments weighted by
// brightness over a box around it, so that its soft edge counts for what
// it covers. 0 when no blob of a measurable size is whole in the frame.
double ShownAxisRatio(const MemoryTexture& frame, int viewWidth, int viewHeight) {
    const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
    const uint8_t* p = frame.bytes();
    const auto level = [&](int x, int y) {
        const uint8_t* q = p + (static_cast<size_t>(y) * w + x) * 4;
        return (q[0] + q[1] + q[2]) / (3.0 * 255.0);
    };
    std::vector<int> label(static_cast<size_t>(w) * h, 0);
    struct Blob {
        size_t area = 0;
        int x0, y0, x1, y1;
        bool edge = false;
    } best;
    int next = 0;
    std::vector<int> stack;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (label[static_cast<size_t>(y0) * w + x0] != 0 || level(x0, y0) <= 0.5) continue;
            ++next;
            stack.assign(1, y0 * w + x0);
            label[static_cast<size_t>(y0) * w + x0] = next;
            Blob blob{0, x0, y0, x0, y0, false};
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                const int x = at % w, y = at / w;
                blob.edge = blob.edge || x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
                blob.x0 = std::min(blob.x0, x);
                blob.x1 = std::max(blob.x1, x);
                blob.y0 = std::min(blob.y0, y);
                blob.y1 = std::max(blob.y1, y);
                ++blob.area;
                const int around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto& n : around) {
                    if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
                    int& l = label[static_cast<size_t>(n[1]) * w + n[0]];
                    if (l != 0 || level(n[0], n[1]) <= 0.5) continue;
                    l = next;
                    stack.push_back(n[1] * w + n[0]);
                }
            }
            if (!blob.edge && blob.area > best.area) best = blob;
        }
    }
    if (best.area < 1500) return 0;
    const double sx = static_cast<double>(viewWidth) / w, sy = static_cast<double>(viewHeight) / h;
    double n = 0, mx = 0, my = 0, mxx = 0, myy = 0, mxy = 0;
    for (int y = best.y0 - 3; y <= best.y1 + 3; ++y) {
        for (int x = best.x0 - 3; x <= best.x1 + 3; ++x) {
            const double weight = level(x, y);
            const double vx = (x + 0.5) * sx, vy = (y + 0.5) * sy;
            n += weight;
            mx += weight * vx;
            my += weight * vy;
            mxx += weight * vx * vx;
            myy += weight * vy * vy;
            mxy += weight * vx * vy;
        }
    }
    const double cxx = mxx / n - (mx / n) * (mx / n);
    const double cyy = myy / n - (my / n) * (my / n);
    const double cxy = mxy / n - (mx / n) * (my / n);
    const double mean = (cxx + cyy) / 2;
    const double spread = std::sqrt((cxx - cyy) * (cxx - cyy) / 4 + cxy * cxy);
    return std::sqrt((mean + spread) / (mean - spread));
}

struct ViewCase {
    const char* name;
    int width, height;
};
constexpr ViewCase kViews[] = {{"16:9", 1920, 1080}, {"4:3", 1024, 768}, {"9:16", 1080, 1920}};

// Which of the frames a run gives are measured.
enum class Motion { NearStill, Turning };

// The weights of a frame: near-still when the Wave mode alone moves it
// (with no wave amplitude, a turn and a drift), turning when a pivot mode
// turns it. Frames where a mode that bends the picture (the swirls, the
// ripples, the radial one) has weight are left out: they bend a disc by
// design.
bool FrameIs(Motion motion, const ModeWeights& weights) {
    const float* w = weights.w;
    const float bending = w[1] + w[2] + w[5] + w[6];
    if (bending > 2e-3f) return false;
    return motion == Motion::NearStill ? w[3] + w[4] < 1e-3f : w[3] + w[4] > 0.5f;
}

// Runs a session on the disc picture, 256 x 256 frames shown on the view,
// until `wanted` frames of the motion have been measured; their ratios.
std::vector<double> MeasureDisc(const ScratchFolder& folder, const ViewCase& view, Session::Fit fit,
                                Motion motion, size_t wanted) {
    ScriptedPlatform platform;
    platform.seconds = 1700000000;
    Tunables tunables;
    tunables.waveAmplitude = 0.0f;    // the Wave mode then turns and drifts only
    tunables.weightExponent = 10.0f;  // mostly one mode at a time, beside the Wave mode
    tunables.modeCycleRate = 6.0f;    // through the modes in fewer frames
    tunables.motionBlurLevel = 0;     // no trails of earlier frames
    tunables.holdSeconds = 10000.0f;
    tunables.qualityLevel = 0;  // 512 x 512 frames, to measure finer
    std::vector<double> ratios;
    Session session(tunables, platform.platform);
    MemoryDevice device;
    session.UseDevice(&device);
    session.UsePictureFolder(folder.path().c_str());
    session.UseFit(fit);
    HostProperties properties{};
    properties.viewWidth = view.width;
    properties.viewHeight = view.height;
    if (session.Create(properties) != 0 || session.Begin() != 1) return ratios;
    for (uint32_t k = 1; k <= 20000 && ratios.size() < wanted; ++k) {
        platform.tick = k * 50;
        device.drawn = false;
        session.Render();
        if (!device.drawn || device.drawnTexture == nullptr) continue;
        if (!FrameIs(motion, LiveSessionState()->motion.weights)) continue;
        const double ratio = ShownAxisRatio(*device.drawnTexture, view.width, view.height);
        if (ratio > 0) ratios.push_back(ratio);
        k += 40;  // the next measured frame a while later
    }
    session.Stop();
    return ratios;
}

TEST(Proportions, ADiscStaysADiscOnEveryViewShape) {
    const ScratchFolder folder;
    folder.Write("disc.bmp", EncodeBmp(DiscPicture(), BmpKind::Rgb24));
    for (const ViewCase& view : kViews) {
        for (const Motion motion : {Motion::NearStill, Motion::Turning}) {
            const char* what = motion == Motion::NearStill ? "near-still" : "turning";
            const std::vector<double> ratios =
                MeasureDisc(folder, view, Session::Fit::Crop, motion, 3);
            ASSERT_EQ(ratios.size(), 3u) << view.name << " " << what;
            for (const double ratio : ratios) {
                EXPECT_LT(ratio, 1.02) << view.name << " " << what;
            }
        }
    }
}

// The fault the crop is for: the module's squeeze draws the same disc as an
// ellipse on a view that is not 4:3 (3:2 into a square, then 4:3 over 9:16:
// about 3.6 times wider than tall).
TEST(Proportions, SqueezedTheDiscIsAnEllipse) {
    const ScratchFolder folder;
    folder.Write("disc.bmp", EncodeBmp(DiscPicture(), BmpKind::Rgb24));
    const std::vector<double> ratios =
        MeasureDisc(folder, kViews[2], Session::Fit::Squeeze, Motion::NearStill, 1);
    ASSERT_EQ(ratios.size(), 1u);
    EXPECT_GT(ratios[0], 2.0);
}

}  // namespace
}  // namespace tp::test
