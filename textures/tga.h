// Our own TGA reader, for the build whose system decoder (the Windows Imaging
// Component) must not see TGA: Windows' has no TGA codec, Wine's has one, so
// going through it would make the two disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tp {

// A decoded picture: rows top to bottom, bytes blue, green, red, alpha.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;
};

// Decodes true-colour (15, 16, 24 and 32 bits), colour-mapped (8-bit index
// into a 15/16/24/32-bit map) and greyscale (8 bits, or 16 with alpha) TGA,
// plain or run-length encoded, stored from any corner. Alpha is the file's
// for 32-bit pixels that declare alpha bits, 255 otherwise. False, with
// *out empty, for a file that is cut short, names a type or depth outside
// these, or would need more than maxBytes for its pixels; a run-length
// stream that ends early is refused too rather than shown half black.
bool DecodeTga(const uint8_t* bytes, size_t size, uint64_t maxBytes, Picture* out);

}  // namespace tp
