// Scaling a decoded picture to the slot size, and turning it as its
// orientation tag says, in our own code: the system decoder's scaler and
// metadata reader differ between Windows and Wine.
#pragma once

#include <cstdint>

#include "textures/tga.h"

namespace tp {

// Stretches src (any size) over a width x height BGRA buffer, no cropping:
// each output pixel is the area average of the source pixels under it when
// shrinking, the bilinear blend of the nearest four when growing (per axis).
void ScalePicture(const Picture& src, uint32_t width, uint32_t height, uint8_t* dst);

// The largest part of a width x height picture, about its centre, that has
// the proportions `aspect` (width / height) once shown; `turned` when its
// orientation tag turns it a quarter, so that its stored sides swap when
// shown. A centred cut is the same cut whichever way the picture is turned
// or mirrored, so it may be made before the turn. An aspect of 0 or less
// keeps the whole picture.
struct CropRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};
CropRect CentreCrop(uint32_t width, uint32_t height, float aspect, bool turned);

// src cut to rect (inside it), rows top to bottom as before.
Picture CropPicture(const Picture& src, const CropRect& rect);

// Turns a square size x size BGRA picture as Exif orientation 1..8 asks
// (2 mirror, 3 half turn, 4 flip, 5 transpose, 6 quarter turn clockwise,
// 7 transverse, 8 quarter turn anticlockwise); others leave it alone.
void OrientSquare(uint8_t* pixels, uint32_t size, int orientation);

}  // namespace tp
