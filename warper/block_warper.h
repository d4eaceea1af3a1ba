// Renders one block of the next frame from four warp nodes, the 256 x 256
// image and the previous frame.
#pragma once

#include <cstdint>

#include "motion/warp_grid.h"

namespace tp {

void BlockWarper(WarpNode topLeft, WarpNode topRight, WarpNode bottomLeft, WarpNode bottomRight, int32_t x0,
                 int32_t y0, int32_t x1, int32_t y1, const uint32_t* previous, int32_t prevWeight,
                 int32_t texelWeight, uint32_t* destination, int32_t stride, const uint32_t* image,
                 uint8_t bilinear);

}  // namespace tp
