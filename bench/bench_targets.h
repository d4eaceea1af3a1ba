// The two frames the module renders into, as plain pixels, for the
// benchmarks and the counting driver: grey to start with, and the view
// ComposeFrame takes of them for a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "warper/compose.h"

namespace tp {

struct BenchTargets {
    explicit BenchTargets(int32_t size)
        : size(size),
          pixels{std::vector<uint32_t>(static_cast<size_t>(size) * size, 0x80808080u),
                 std::vector<uint32_t>(static_cast<size_t>(size) * size, 0x80808080u)} {}

    // Frame `frameCounter` over the 256 x 256 `image`: it reads target
    // frameCounter mod 2 and draws the other one, as the module's frames do.
    FramePixels Frame(const uint32_t* image, uint32_t imageChangeCount, uint32_t frameCounter) {
        FramePixels frame;
        frame.image = image;
        frame.imageWidth = frame.imageHeight = kWarpImageSize;
        frame.imageChangeCount = imageChangeCount;
        frame.previous = pixels[frameCounter & 1u].data();
        frame.next = pixels[(frameCounter + 1u) & 1u].data();
        frame.width = frame.height = size;
        return frame;
    }

    int32_t size;
    std::vector<uint32_t> pixels[2];
};

}  // namespace tp
