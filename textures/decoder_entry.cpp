// The device contract's decoder entry and the picks' decode route, for the
// builds whose decoder works on the CPU (image_decoder.h): the device plays
// no part.
#include "textures/image_decoder.h"
#include "textures/texture_from_file.h"

namespace tp {

DeviceResult CreateTextureFromFileEx(Device*, const char* path, uint32_t width, uint32_t height,
                                     uint32_t, uint32_t, Format format, Pool, uint32_t, uint32_t,
                                     uint32_t, void*, void*, Texture** texture) {
    *texture =
        format == Format::A8R8G8B8 ? DecodeImageFile(path, width, height, DecodeLimits{}) : nullptr;
    return *texture != nullptr ? kDeviceOk : kDeviceFail;
}

Texture* DecodePicture(Device*, const char* path, int32_t size, bool libraryFormats,
                       float cropAspect) {
    DecodeLimits limits;
    limits.libraryFormats = libraryFormats;
    limits.cropAspect = cropAspect;
    const auto side = static_cast<uint32_t>(size);
    return DecodeImageFile(path, side, side, limits);
}

}  // namespace tp
