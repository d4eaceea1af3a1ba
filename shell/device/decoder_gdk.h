// The portable image decoder behind CreateTextureFromFileEx, with its limits
// as parameters so that tests can show each one take effect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/device/device.h"

namespace tp {

inline constexpr size_t kDecodeMaxFileBytes = size_t{64} << 20;       // read no more of any file
inline constexpr uint64_t kDecodeMaxWorkBytes = uint64_t{512} << 20;  // refuse decodes needing more

struct DecodeLimits {
    size_t maxFileBytes = kDecodeMaxFileBytes;
    uint64_t maxWorkBytes = kDecodeMaxWorkBytes;
};

enum class ImageFormat { None, Jpeg, Bmp, Tga };

// What a file's first bytes say, read the way the decoder reads them.
struct ImageHeader {
    ImageFormat format = ImageFormat::None;  // by signature (TGA: by name and a plausible header)
    bool accepted = false;                   // the decoder hands the bytes to that format's loader
    uint32_t width = 0;                      // the size the header claims; 0 where it names none
    uint32_t height = 0;
    uint8_t jpegFrame = 0;    // JPEG: the frame marker (0xC0 baseline, 0xC2 progressive), 0 if none
    int jpegComponents = 4;   // JPEG: colour components of the frame
    int jpegOrientation = 0;  // JPEG: Exif orientation 1..8, 0 without the tag

    // The orientation turns the picture a quarter (5 to 8): its sides swap.
    bool TurnedSideways() const { return jpegOrientation >= 5; }

    // Only sequential frames decode without a whole-image coefficient buffer.
    bool NeedsCoefficientBuffer() const { return jpegFrame != 0xC0 && jpegFrame != 0xC1; }
};
ImageHeader ReadImageHeader(const uint8_t* bytes, size_t size, const char* path);

// Decodes a JPEG, BMP or TGA file into a width x height system-memory
// texture, bytes blue, green, red, alpha; null when the file is refused or
// unusable.
Texture* DecodeImageFile(const char* path, uint32_t width, uint32_t height,
                         const DecodeLimits& limits);

}  // namespace tp
