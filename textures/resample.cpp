/*
 * Resizes, cuts and turns pictures of four bytes a pixel. Scaling is split by axis: AxisTaps works
 * out which source pixels each output column or row draws on and how strongly, then ScalePicture
 * applies the column list to a source row and adds the result in by the row list. Cropping takes
 * two steps, CentreCrop choosing the rectangle and CropPicture copying it out. OrientSquare works
 * in place, and nothing is kept between calls.
 */
#include "textures/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tp {
namespace {

// The source pixels one output pixel takes, with their weights (summing to 1).
struct Taps {
    // weights[k] belongs to source pixel first + k.
    uint32_t first = 0;
    std::vector<float> weights;
};

// Shrinking 5 pixels to 2 gives a scale of 2.5, so output 0 takes pixels 0, 1 and 2 with weights
// 0.4, 0.4 and 0.2. Growing 2 to 4 puts output 1 at x = 0.25, which gives 0.75 and 0.25. from must
// be at least 1.
std::vector<Taps> AxisTaps(uint32_t from, uint32_t to) {
    std::vector<Taps> taps(to);
    const double scale = static_cast<double>(from) / to;
    for (uint32_t i = 0; i < to; ++i) {
        Taps& t = taps[i];
        if (from > to) {
            // Area average over [i * scale, (i + 1) * scale).
            const double lo = i * scale, hi = (i + 1) * scale;
            t.first = static_cast<uint32_t>(lo);
            // hi is exclusive, so a hi of 5 ends at pixel 4; the min keeps a hi rounded up past
            // the edge inside the source.
            const uint32_t last = std::min(from - 1, static_cast<uint32_t>(std::ceil(hi)) - 1);
            for (uint32_t s = t.first; s <= last; ++s) {
                const double cover = std::min<double>(hi, s + 1) - std::max<double>(lo, s);
                t.weights.push_back(static_cast<float>(cover / scale));
            }
        } else {
            // Bilinear between the centres around this output centre.
            const double x = std::clamp((i + 0.5) * scale - 0.5, 0.0, from - 1.0);
            t.first = std::min(static_cast<uint32_t>(x), from - 1);
            const double f = x - t.first;
            t.weights.push_back(static_cast<float>(1.0 - f));
            // At the last source pixel there is no next one to blend; x was clamped, so f is 0 and
            // the single weight is 1.
            if (t.first + 1 < from) t.weights.push_back(static_cast<float>(f));
        }
    }
    return taps;
}

}  // namespace

CropRect CentreCrop(uint32_t width, uint32_t height, float aspect, bool turned) {
    CropRect rect{0, 0, width, height};
    // Written as a negation so that a NaN aspect also keeps the whole picture.
    if (!(aspect > 0.0f) || width == 0 || height == 0) return rect;
    // The stored picture's own proportions for that shape.
    const double stored = turned ? 1.0 / aspect : static_cast<double>(aspect);
    const double own = static_cast<double>(width) / height;
    if (own > stored) {
        // A 400 x 300 picture with aspect 2, turned, has stored = 0.5: 150 columns are kept from x
        // = 125, which show as 300 x 150.
        const double kept = std::round(height * stored);
        rect.width = static_cast<uint32_t>(std::clamp(kept, 1.0, static_cast<double>(width)));
        rect.x = (width - rect.width) / 2;
    } else {
        const double kept = std::round(width / stored);
        rect.height = static_cast<uint32_t>(std::clamp(kept, 1.0, static_cast<double>(height)));
        rect.y = (height - rect.height) / 2;
    }
    return rect;
}

Picture CropPicture(const Picture& src, const CropRect& rect) {
    Picture out;
    out.width = rect.width;
    out.height = rect.height;
    out.bgra.resize(size_t{rect.width} * rect.height * 4);
    for (uint32_t y = 0; y < rect.height; ++y) {
        const uint8_t* from = &src.bgra[(size_t{rect.y + y} * src.width + rect.x) * 4];
        std::memcpy(&out.bgra[size_t{y} * rect.width * 4], from, size_t{rect.width} * 4);
    }
    return out;
}

void ScalePicture(const Picture& src, uint32_t width, uint32_t height, uint8_t* dst) {
    const std::vector<Taps> across = AxisTaps(src.width, width);
    const std::vector<Taps> down = AxisTaps(src.height, height);
    // Both passes stay in float, so each output byte is rounded just once, at the end.
    std::vector<float> row(size_t{width} * 4), sum(size_t{width} * 4);
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const Taps& v = down[y];
        for (size_t k = 0; k < v.weights.size(); ++k) {
            const uint8_t* line =
                &src.bgra[size_t{v.first + static_cast<uint32_t>(k)} * src.width * 4];
            for (uint32_t x = 0; x < width; ++x) {
                const Taps& h = across[x];
                float c[4] = {0, 0, 0, 0};
                const uint8_t* p = line + size_t{h.first} * 4;
                for (size_t j = 0; j < h.weights.size(); ++j, p += 4)
                    for (int ch = 0; ch < 4; ++ch) c[ch] += h.weights[j] * p[ch];
                for (uint32_t ch = 0; ch < 4; ++ch) row[x * 4 + ch] = c[ch];
            }
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += v.weights[k] * row[i];
        }
        uint8_t* out = dst + size_t{y} * width * 4;
        // Float weights can add up to slightly more than 1, hence the clamp before narrowing.
        for (size_t i = 0; i < sum.size(); ++i)
            out[i] = static_cast<uint8_t>(std::clamp(std::lround(sum[i]), 0L, 255L));
    }
}

void OrientSquare(uint8_t* pixels, uint32_t size, int orientation) {
    if (orientation < 2 || orientation > 8) return;
    const size_t n = size;
    // Writing in place would destroy pixels that later positions still have to read.
    std::vector<uint8_t> copy(pixels, pixels + n * n * 4);
    for (size_t y = 0; y < n; ++y) {
        for (size_t x = 0; x < n; ++x) {
            // The stored pixel that shows at (x, y).
            size_t sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = n - 1 - x;
                    break;
                case 3:
                    sx = n - 1 - x, sy = n - 1 - y;
                    break;
                case 4:
                    sy = n - 1 - y;
                    break;
                case 5:
                    sx = y, sy = x;
                    break;
                case 6:
                    // The stored top-left pixel moves to the top right: with n = 4, (3, 0) reads
                    // (0, 0).
                    sx = y, sy = n - 1 - x;
                    break;
                case 7:
                    sx = n - 1 - y, sy = n - 1 - x;
                    break;
                case 8:
                    sx = n - 1 - y, sy = x;
                    break;
            }
            std::memcpy(pixels + (y * n + x) * 4, &copy[(sy * n + sx) * 4], 4);
        }
    }
}

}  // namespace tp
