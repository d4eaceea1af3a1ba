// How the block warper fuzzer reads its bytes (shorter inputs are padded
// with zeros): four corner nodes as raw floats, then the frame size and the
// block bounds (reduced into the frame), the two weights and the sampling.
#pragma once

#include <cstdint>

#include "motion/warp_grid.h"

namespace tp::fuzz {

struct WarperInput {
    WarpNode corner[4];  // top left, top right, bottom left, bottom right
    uint8_t width, height, x0, y0, x1, y1, prevWeight, texelWeight, bilinear;
};

}  // namespace tp::fuzz
