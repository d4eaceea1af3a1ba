// The presentation quad done on the CPU: the target stretched bilinearly
// over the view, as the GPU's linear sampler with clamped addressing does.
#pragma once

#include <cstdint>
#include <vector>

#include "tidepool/device.h"

namespace tp::player {

// Per-column and per-row taps, kept from call to call while the sizes and
// the quad stay the same, so that steady frames allocate nothing.
struct Stretcher {
    struct Tap {
        int32_t first;   // index of the nearer-to-origin source texel, clamped
        int32_t second;  // the other texel, clamped
        int32_t weight;  // share of second, 0..256
        bool inside;     // the pixel centre lies on the quad
    };
    std::vector<Tap> columns, rows;
    int sourceWidth = 0, sourceHeight = 0, viewWidth = 0, viewHeight = 0;
    float key[8] = {};
};

// Draws the axis-aligned quad (vertex 0 and vertex 2 are opposite corners)
// textured with bgra (sourceWidth x sourceHeight, bytes B, G, R, A) into rgb
// (viewWidth x viewHeight, bytes R, G, B). Alpha is ignored, as with blending
// off; pixels off the quad are black.
void StretchToRgb(Stretcher* stretcher, const uint8_t* bgra, int sourceWidth, int sourceHeight,
                  const PresentVertex (&quad)[4], uint8_t* rgb, int viewWidth, int viewHeight);

// Whether the quad shows the texture pixel for pixel over the whole view:
// the texture has the view's size and the quad maps its corners onto the
// view's. A host then copies the frame straight, with no scaling.
bool ShowsOneToOne(const PresentVertex (&quad)[4], int textureWidth, int textureHeight,
                   int viewWidth, int viewHeight);

}  // namespace tp::player
