// Shared helpers for the warper tests: nodes, images and the paths to run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "warper/block_warper.h"
#include "warper/cubic_span.h"

namespace tp::test {

// Bits 21 to 28 of a coordinate pick the texel and bits 13 to 20 the bilinear fraction; 256 texels
// of 2^21 units make one period of 2^29.
inline constexpr float kTexel = 2097152.0f;     // 2^21 units
inline constexpr float kPeriod = 536870912.0f;  // 2^29 units

// With all rates zero, four equal flat corners give the whole block one coordinate.
inline WarpNode FlatNode(float u, float v) {
    return WarpNode{u, 0, 0, 0, v, 0, 0, 0};
}

// c runs from 0 to 3, lowest byte first: channel 1 of 0x11223344 is 0x33.
inline uint32_t Channel(uint32_t pixel, int c) {
    return (pixel >> (8 * c)) & 255u;
}

// Advances the caller's generator by one draw per pixel, so adding or moving a call changes the
// data that follows.
inline std::vector<uint32_t> RandomPixels(std::mt19937& rng, size_t count) {
    std::vector<uint32_t> pixels(count);
    for (uint32_t& p : pixels) p = static_cast<uint32_t>(rng());
    return pixels;
}

// Every path this build and CPU offer, scalar first.
inline std::vector<SimdPath> AvailablePaths() {
    std::vector<SimdPath> paths;
    for (SimdPath p : kSimdPaths) {
        if (SimdPathAvailable(p)) paths.push_back(p);
    }
    return paths;
}

// A 256 x 256 image with its padded copy, for running any path.
struct TestImage {
    // Both members are initialized before the body runs, so Repad has its source and its target.
    // texels must hold 65536 values.
    explicit TestImage(std::vector<uint32_t> texels) : pixels(std::move(texels)) { Repad(); }
    // Call after any change to pixels; otherwise image and padded in a job describe different
    // pictures.
    void Repad() { PadImage(pixels.data(), padded.get()); }
    std::vector<uint32_t> pixels;
    std::unique_ptr<PaddedImage> padded = std::make_unique<PaddedImage>();
};

// One block through one path, frames `stride` pixels wide.
struct BlockCall {
    // The tests fill this struct by position, so the order of the fields matters.
    WarpNode tl, tr, bl, br;
    // x1 and y1 are exclusive.
    int32_t x0, y0, x1, y1;
    int32_t prevWeight = 0, texelWeight = 255;
    int32_t stride;
    uint8_t bilinear = 0;

    // The job borrows the image and both frames, which must outlive its use.
    BlockJob Job(const TestImage& image, const uint32_t* previous, uint32_t* destination) const {
        BlockJob job;
        job.topLeft = tl;
        job.topRight = tr;
        job.bottomLeft = bl;
        job.bottomRight = br;
        job.x0 = x0;
        job.y0 = y0;
        job.x1 = x1;
        job.y1 = y1;
        job.image = image.pixels.data();
        job.padded = image.padded.get();
        job.previous = previous;
        job.destination = destination;
        job.stride = stride;
        job.prevWeight = prevWeight;
        job.texelWeight = texelWeight;
        job.bilinear = bilinear;
        return job;
    }
    void Run(SimdPath path, const TestImage& image, const uint32_t* previous,
             uint32_t* destination) const {
        // The rows pointer is dereferenced unchecked, so take path from AvailablePaths.
        WarpBlockDispatch(*WarpKernelsFor(path).rows, Job(image, previous, destination));
    }
};

// Bilinear sample from the stated per-channel formula, reading the plain
// 256 x 256 image with wrap-around.
inline uint32_t BilinearSample(const uint32_t* image, uint32_t col, uint32_t row, uint32_t fu,
                               uint32_t fv) {
    // col and row must be below 256, and fu and fv at most 255, or 255 - fu wraps around.
    const uint32_t right = (col + 1) % 256, below = (row + 1) % 256;
    const uint32_t tl = image[row * 256 + col], tr = image[row * 256 + right];
    const uint32_t bl = image[below * 256 + col], br = image[below * 256 + right];
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        // Each product is divided before the sum, and the weights add up to 255, not 256. For two
        // channels of 3 and fu 85 this gives 510 / 256 + 255 / 256 = 1, where a single division
        // would give 2. A flat 200 comes out as 198 at fu = fv = 0, after losing 1 in each
        // direction.
        const uint32_t top =
            std::min(255u, Channel(tl, c) * (255 - fu) / 256 + Channel(tr, c) * fu / 256);
        const uint32_t bottom =
            std::min(255u, Channel(bl, c) * (255 - fu) / 256 + Channel(br, c) * fu / 256);
        out |= std::min(255u, top * (255 - fv) / 256 + bottom * fv / 256) << (8 * c);
    }
    return out;
}

// The block warper written out plainly, one row and one pixel at a time,
// with the public span solvers; weights 0 to 255.
inline void ReferenceBlock(WarpNode tl, WarpNode tr, WarpNode bl, WarpNode br, int32_t x0,
                           int32_t y0, int32_t x1, int32_t y1, const uint32_t* previous,
                           int32_t prevWeight, int32_t texelWeight, uint32_t* destination,
                           int32_t stride, const uint32_t* image, bool bilinear) {
    ShiftPeriod(&tl.u, &tr.u, &bl.u, &br.u);
    ShiftPeriod(&tl.v, &tr.v, &bl.v, &br.v);
    const int32_t width = x1 - x0, height = y1 - y0;
    // An empty block writes nothing, and no span of length 0 reaches the solvers.
    if (width <= 0 || height <= 0) return;
    CubicSpan edge[8] = {};
    const WarpNode* tops[2] = {&tl, &tr};
    const WarpNode* bottoms[2] = {&bl, &br};
    for (int side = 0; side < 2; ++side) {
        const WarpNode& t = *tops[side];
        const WarpNode& b = *bottoms[side];
        // Entries 0 to 3 are the left edge and 4 to 7 the right, so k and k + 4 are the same
        // quantity on both sides.
        CubicSpan* e = edge + 4 * side;  // u, u-rate, v, v-rate
        const float h = static_cast<float>(height);
        SolveCubicSpan(t.u, b.u, t.uDy, b.uDy, &e[0].c0, &e[0].c1, &e[0].c2, &e[0].c3, h);
        SolveCubicSpan(t.uDx, b.uDx, t.uDxDy, b.uDxDy, &e[1].c0, &e[1].c1, &e[1].c2, &e[1].c3, h);
        SolveCubicSpan(t.v, b.v, t.vDy, b.vDy, &e[2].c0, &e[2].c1, &e[2].c2, &e[2].c3, h);
        SolveCubicSpan(t.vDx, b.vDx, t.vDxDy, b.vDxDy, &e[3].c0, &e[3].c1, &e[3].c2, &e[3].c3, h);
    }
    for (int32_t r = 0; r < height; ++r) {
        const float t = static_cast<float>(r);
        float at[8];
        for (int k = 0; k < 8; ++k)
            at[k] = ((edge[k].c3 * t + edge[k].c2) * t + edge[k].c1) * t + edge[k].c0;
        int32_t a[4] = {}, b[4] = {};
        const float w = static_cast<float>(width);
        // The two edge values and their rates at this row become the ends of a horizontal span: a
        // for u, b for v.
        SolveCubicSpanFixed(at[0], at[4], at[1], at[5], &a[0], &a[1], &a[2], &a[3], w);
        SolveCubicSpanFixed(at[2], at[6], at[3], at[7], &b[0], &b[1], &b[2], &b[3], w);
        for (int32_t i = 0; i < width; ++i) {
            const uint32_t x = static_cast<uint32_t>(i);
            // Unsigned arithmetic wraps modulo 2^32, where signed overflow would be undefined.
            // Negative coordinates still land right: -2^21 becomes 0xFFE00000, whose column is
            // 2047 & 255 = 255.
            const auto cubic = [x](const int32_t* c) {
                return ((static_cast<uint32_t>(c[3]) * x + static_cast<uint32_t>(c[2])) * x +
                        static_cast<uint32_t>(c[1])) *
                           x +
                       static_cast<uint32_t>(c[0]);
            };
            const uint32_t u = cubic(a), v = cubic(b);
            const uint32_t col = (u >> 21) & 255, row = (v >> 21) & 255;
            // For u at 5.5 texels, 11534336, the column is 5 and the fraction 1408 & 255 = 128.
            uint32_t out = bilinear
                               ? BilinearSample(image, col, row, (u >> 13) & 255, (v >> 13) & 255)
                               : image[row * 256 + col];
            const size_t pixel = static_cast<size_t>(y0 + r) * stride + x0 + i;
            // Zero weight is a plain copy that never reads previous. Blending with 255 would
            // instead turn 200 into 199.
            if (prevWeight != 0) {
                uint32_t mixed = 0;
                for (int c = 0; c < 4; ++c) {
                    const uint32_t sum =
                        Channel(out, c) * texelWeight + Channel(previous[pixel], c) * prevWeight;
                    // Without the clamp, a sum of 130050 would give 508 and spill into the next
                    // channel.
                    mixed |= (std::min(65535u, sum) >> 8) << (8 * c);
                }
                out = mixed;
            }
            // Written after previous[pixel] is read, so both may be the same buffer.
            destination[pixel] = out;
        }
    }
}

}  // namespace tp::test
