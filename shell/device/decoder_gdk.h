// The portable image decoder behind CreateTextureFromFileEx, with its limits
// as parameters so that tests can show each one take effect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidepool/device.h"

namespace tp {

inline constexpr size_t kDecodeMaxFileBytes = size_t{64} << 20;       // read no more of any file
inline constexpr uint64_t kDecodeMaxWorkBytes = uint64_t{512} << 20;  // refuse decodes needing more

struct DecodeLimits {
    size_t maxFileBytes = kDecodeMaxFileBytes;
    uint64_t maxWorkBytes = kDecodeMaxWorkBytes;
};

// Decodes a JPEG, BMP or TGA file into a width x height system-memory
// texture, bytes blue, green, red, alpha; null when the file is refused or
// unusable.
Texture* DecodeImageFile(const char* path, uint32_t width, uint32_t height,
                         const DecodeLimits& limits);

}  // namespace tp
