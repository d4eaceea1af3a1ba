// The device contract's decoder entry, for the builds whose decoder works on
// the CPU (image_decoder.h): the device plays no part.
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

}  // namespace tp
