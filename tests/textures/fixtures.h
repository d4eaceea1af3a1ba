// Image files written at test time: small writers for BMP and TGA variants,
// JPEGs through TurboJPEG, and a scratch folder that cleans up after itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tidepool/device.h"

namespace tp::test {

struct Rgba {
    uint8_t r, g, b, a;
};

// Row 0 is the top row.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
    const Rgba& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Quadrants red, green (top), blue, white (bottom); or four greys.
Image Quadrants(int width, int height, bool grey = false);
// Left quarter red; of the rest, the top quarter green and the remainder blue.
Image QuarterMarks(int width, int height);
Image Solid(int width, int height, Rgba colour);

enum class BmpKind { Rgb24, Rgb24TopDown, Rgb16, Rle8 };
std::vector<uint8_t> EncodeBmp(const Image& image, BmpKind kind);

enum class TgaKind { True24, True32, True16, Paletted, Grey };
std::vector<uint8_t> EncodeTga(const Image& image, TgaKind kind, bool rle, bool topDown);

enum class JpegKind { Baseline, Progressive, Cmyk, Grey };
std::vector<uint8_t> EncodeJpeg(const Image& image, JpegKind kind, int quality = 95);
// The same JPEG with an EXIF orientation tag (1..8).
std::vector<uint8_t> WithExifOrientation(const std::vector<uint8_t>& jpeg, int orientation);

// The same JPEG with stray bytes before its frame header, which decoders
// skip but a strict marker walk stops at.
std::vector<uint8_t> WithStrayBytesBeforeFrame(const std::vector<uint8_t>& jpeg);

// A JPEG that stops after its frame header, claiming width x height.
std::vector<uint8_t> JpegHeaderOnly(int width, int height, bool progressive);

class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string Write(const std::string& name, const std::string& text) const;

  private:
    std::filesystem::path path_;
};

// Create and a successful start with device, a 640 x 480 view and the
// scratch folder as the module directory.
bool StartIn(const ScratchFolder& folder, Device* device);

// Pixel (x, y) of a 256 x 256 BGRA slot as RGBA.
Rgba SlotPixel(const uint8_t* slot, int x, int y);

}  // namespace tp::test
