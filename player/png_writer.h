// PNG files of 8-bit RGB or RGBA rows.
#pragma once

#include <cstdint>
#include <string>

namespace tp::player {

// channels is 3 (R, G, B) or 4 (R, G, B, A); rows lie width * channels apart.
// The output holds no time stamp, so equal pixels give equal files.
bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height, int channels,
              std::string* error);

// Reads a PNG as 8-bit RGBA (for the tests and the frame strip).
bool ReadPngRgba(const std::string& path, std::string* rgba, int* width, int* height,
                 std::string* error);

}  // namespace tp::player
