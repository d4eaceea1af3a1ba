// The portable image decoder behind CreateTextureFromFileEx, with its limits
// as parameters so that tests can show each one take effect.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "tidepool/device.h"

namespace tp {

inline constexpr size_t kDecodeMaxFileBytes = size_t{64} << 20;       // read no more of any file
inline constexpr uint64_t kDecodeMaxWorkBytes = uint64_t{512} << 20;  // refuse decodes needing more

// The file is read, and handed to the loader, this much at a time, so that a
// cancelled decode stops soon. A JPEG chunk also ends before the next scan,
// since each scan of a progressive file costs the loader a pass over the
// whole picture.
inline constexpr size_t kDecodeChunkBytes = size_t{64} << 10;

struct DecodeLimits {
    size_t maxFileBytes = kDecodeMaxFileBytes;
    uint64_t maxWorkBytes = kDecodeMaxWorkBytes;
    size_t chunkBytes = kDecodeChunkBytes;  // at least 1
};

// For a decode off the host's thread: a flag that abandons it (checked
// between chunks and before scaling), and where to note the file it read.
struct DecodeControl {
    const std::atomic<bool>* cancel = nullptr;
    FileIdentity* identity = nullptr;  // valid only when the open succeeded
};

// Decodes a JPEG, BMP or TGA file into a width x height system-memory
// texture, bytes blue, green, red, alpha; null when the file is refused,
// unusable, or the decode was cancelled.
Texture* DecodeImageFile(const char* path, uint32_t width, uint32_t height,
                         const DecodeLimits& limits, const DecodeControl& control = {});

}  // namespace tp
