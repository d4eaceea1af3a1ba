// Shared helpers for the warper tests: nodes, images and the paths to run.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "warper/block_warper.h"

namespace tp::test {

inline constexpr float kTexel = 2097152.0f;     // 2^21 units
inline constexpr float kPeriod = 536870912.0f;  // 2^29 units

inline WarpNode FlatNode(float u, float v) {
    return WarpNode{u, 0, 0, 0, v, 0, 0, 0};
}

inline uint32_t Channel(uint32_t pixel, int c) {
    return (pixel >> (8 * c)) & 255u;
}

inline std::vector<uint32_t> RandomPixels(std::mt19937& rng, size_t count) {
    std::vector<uint32_t> pixels(count);
    for (uint32_t& p : pixels) p = static_cast<uint32_t>(rng());
    return pixels;
}

// Every path this build and CPU offer, scalar first.
inline std::vector<WarpPath> AvailablePaths() {
    std::vector<WarpPath> paths;
    for (WarpPath p : {WarpPath::Scalar, WarpPath::Sse2, WarpPath::Avx2}) {
        if (WarpPathAvailable(p)) paths.push_back(p);
    }
    return paths;
}

inline const char* PathName(WarpPath p) {
    switch (p) {
        case WarpPath::Scalar:
            return "scalar";
        case WarpPath::Sse2:
            return "sse2";
        case WarpPath::Avx2:
            return "avx2";
        default:
            return "auto";
    }
}

// A 256 x 256 image with its padded copy, for running any path.
struct TestImage {
    explicit TestImage(std::vector<uint32_t> texels) : pixels(std::move(texels)) { Repad(); }
    void Repad() { PadImage(pixels.data(), padded.get()); }
    std::vector<uint32_t> pixels;
    std::unique_ptr<PaddedImage> padded = std::make_unique<PaddedImage>();
};

// One block through one path, frames `stride` pixels wide.
struct BlockCall {
    WarpNode tl, tr, bl, br;
    int32_t x0, y0, x1, y1;
    int32_t prevWeight = 0, texelWeight = 255;
    int32_t stride;
    uint8_t bilinear = 0;

    void Run(WarpPath path, const TestImage& image, const uint32_t* previous,
             uint32_t* destination) const {
        WarpBlock(path, image.padded.get(), tl, tr, bl, br, x0, y0, x1, y1, previous, prevWeight,
                  texelWeight, destination, stride, image.pixels.data(), bilinear);
    }
};

}  // namespace tp::test
