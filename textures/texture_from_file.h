// The image decoder as the module's slots call it (the stand-in for
// D3DXCreateTextureFromFileExA). The build's decoder implements it: the
// CPU decoders' entry in the portable build and the screensaver, D3DX in
// the Windows DLL.
#pragma once

#include <cstdint>

#include "tidepool/device.h"

namespace tp {

// On success *texture is a system-memory texture whose level 0 can be
// locked, rows exactly width * 4 bytes apart. *texture stays null when the
// file is unusable.
DeviceResult CreateTextureFromFileEx(Device* device, const char* path, uint32_t width,
                                     uint32_t height, uint32_t mipLevels, uint32_t usage,
                                     Format format, Pool pool, uint32_t filter, uint32_t mipFilter,
                                     uint32_t colorKey, void* sourceInfo, void* palette,
                                     Texture** texture);

// A pick's picture as size x size pixels, by the build's one decode route
// for every picture source: the CPU decoder, with every format the library
// shows when `libraryFormats` and cut to `cropAspect`, in the builds that
// decode on the CPU; the device's decoder (D3DX) in the Windows DLL, which
// has neither. Null when the file gives none; the caller releases it.
Texture* DecodePicture(Device* device, const char* path, int32_t size, bool libraryFormats,
                       float cropAspect);

}  // namespace tp
