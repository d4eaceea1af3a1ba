/*
 * Scales a BGRA picture bilinearly into an RGB view. The two axes are independent for an
 * axis-aligned quad, so BuildTaps works out one list of texel pairs and weights for the columns
 * and one for the rows, and StretchToRgb combines them at each pixel. The lists stay in the
 * caller's Stretcher and are rebuilt only when a size or a used corner changes. ShowsOneToOne
 * tells when no scaling is needed at all.
 */
#include "player/stretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tp::player {
namespace {

// Taps along one axis: pixel centre p + 0.5 maps linearly from [p0, p1) to
// texture coordinate [t0, t1); texel centres lie at (i + 0.5) / size.
void BuildTaps(std::vector<Stretcher::Tap>* taps, int pixels, int size, float p0, float p1,
               float t0, float t1) {
    taps->resize(static_cast<size_t>(pixels));
    const double span = static_cast<double>(p1) - p0;
    for (int p = 0; p < pixels; ++p) {
        Stretcher::Tap& tap = (*taps)[static_cast<size_t>(p)];
        const double centre = p + 0.5;
        // The span test comes first: an empty quad has no pixel inside, so the division by span
        // below is never reached with zero.
        tap.inside = span > 0.0 && centre >= p0 && centre < p1;
        if (!tap.inside) {
            tap = {0, 0, 0, false};
            continue;
        }
        const double t = t0 + (centre - p0) / span * (static_cast<double>(t1) - t0);
        // For 2 texels over 4 pixels, pixel 1 has t = 0.375 and s = 0.25: texels 0 and 1, weight
        // 64. Pixel 0 has s = -0.25, so base is -1 and both taps clamp to texel 0, which repeats
        // the edge.
        const double s = t * size - 0.5;
        const double base = std::floor(s);
        int weight = static_cast<int>(std::lround((s - base) * 256.0));
        // Clamped while still a double, because converting an out-of-range value to int is
        // undefined.
        int first = static_cast<int>(std::clamp(base, -1.0, static_cast<double>(size)));
        // A fraction such as 0.999 rounds up to 256; it becomes the next texel with weight 0.
        if (weight == 256) {
            weight = 0;
            ++first;
        }
        tap.first = std::clamp(first, 0, size - 1);
        tap.second = std::clamp(first + 1, 0, size - 1);
        tap.weight = weight;
    }
}

}  // namespace

void StretchToRgb(Stretcher* st, const uint8_t* bgra, int sourceWidth, int sourceHeight,
                  const PresentVertex (&quad)[4], uint8_t* rgb, int viewWidth, int viewHeight) {
    const float key[8] = {quad[0].x, quad[0].y, quad[2].x, quad[2].y,
                          quad[0].u, quad[0].v, quad[2].u, quad[2].v};
    if (st->sourceWidth != sourceWidth || st->sourceHeight != sourceHeight ||
        st->viewWidth != viewWidth || st->viewHeight != viewHeight ||
        std::memcmp(st->key, key, sizeof(key)) != 0) {
        // BuildTaps needs p0 below p1. Swapping the texture ends along with the pixel ends keeps
        // the mapping: x from 1280 to 0 with u from 0 to 1 becomes 0 to 1280 with u from 1 to 0, a
        // mirrored picture.
        const bool flipX = key[2] < key[0], flipY = key[3] < key[1];
        BuildTaps(&st->columns, viewWidth, sourceWidth, flipX ? key[2] : key[0],
                  flipX ? key[0] : key[2], flipX ? key[6] : key[4], flipX ? key[4] : key[6]);
        BuildTaps(&st->rows, viewHeight, sourceHeight, flipY ? key[3] : key[1],
                  flipY ? key[1] : key[3], flipY ? key[7] : key[5], flipY ? key[5] : key[7]);
        st->sourceWidth = sourceWidth;
        st->sourceHeight = sourceHeight;
        st->viewWidth = viewWidth;
        st->viewHeight = viewHeight;
        std::memcpy(st->key, key, sizeof(key));
    }

    const size_t rowBytes = static_cast<size_t>(sourceWidth) * 4u;
    for (int y = 0; y < viewHeight; ++y) {
        const Stretcher::Tap& ry = st->rows[static_cast<size_t>(y)];
        uint8_t* out = rgb + static_cast<size_t>(y) * static_cast<size_t>(viewWidth) * 3u;
        if (!ry.inside) {
            std::memset(out, 0, static_cast<size_t>(viewWidth) * 3u);
            continue;
        }
        const uint8_t* top = bgra + static_cast<size_t>(ry.first) * rowBytes;
        const uint8_t* bottom = bgra + static_cast<size_t>(ry.second) * rowBytes;
        const uint32_t wy = static_cast<uint32_t>(ry.weight);
        for (int x = 0; x < viewWidth; ++x, out += 3) {
            const Stretcher::Tap& cx = st->columns[static_cast<size_t>(x)];
            if (!cx.inside) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            const uint32_t wx = static_cast<uint32_t>(cx.weight);
            const uint32_t w00 = (256 - wx) * (256 - wy), w01 = wx * (256 - wy);
            const uint32_t w10 = (256 - wx) * wy, w11 = wx * wy;
            const uint8_t* a = top + static_cast<size_t>(cx.first) * 4u;
            const uint8_t* b = top + static_cast<size_t>(cx.second) * 4u;
            const uint8_t* c = bottom + static_cast<size_t>(cx.first) * 4u;
            const uint8_t* d = bottom + static_cast<size_t>(cx.second) * 4u;
            for (int ch = 0; ch < 3; ++ch) {
                // The four weights sum to 65536, so v is at most 255 * 65536 and fits 32 bits even
                // with the rounding half added. Texels 10 and 20 with wx = 64 and wy = 0 give
                // 819200, which is 12.5 and rounds to 13.
                const uint32_t v = a[ch] * w00 + b[ch] * w01 + c[ch] * w10 + d[ch] * w11;
                out[2 - ch] = static_cast<uint8_t>((v + 32768u) >> 16);
            }
        }
    }
}

bool ShowsOneToOne(const PresentVertex (&quad)[4], int textureWidth, int textureHeight,
                   int viewWidth, int viewHeight) {
    if (textureWidth != viewWidth || textureHeight != viewHeight || viewWidth <= 0 ||
        viewHeight <= 0)
        return false;
    const auto w = static_cast<float>(viewWidth), h = static_cast<float>(viewHeight);
    // Exact comparison is meant: a mirrored, shifted or cropped quad fails here and has to be
    // stretched.
    return quad[0].x == 0.0f && quad[0].y == 0.0f && quad[0].u == 0.0f && quad[0].v == 0.0f &&
           quad[2].x == w && quad[2].y == h && quad[2].u == 1.0f && quad[2].v == 1.0f;
}

}  // namespace tp::player
