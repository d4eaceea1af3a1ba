// The picks' decode route in the Windows DLL: the device's decoder (D3DX on
// the host's device), on the host's thread. The module has no library and
// cuts nothing, so neither setting applies.
#include "textures/texture_from_file.h"

namespace tp {

Texture* DecodePicture(Device* device, const char* path, int32_t size, bool, float) {
    Texture* texture = nullptr;
    const auto side = static_cast<uint32_t>(size);
    CreateTextureFromFileEx(device, path, side, side, 1, 0, Format::A8R8G8B8, Pool::SystemMem,
                            kDecodeFilterLinear, kDecodeFilterLinear, 0, nullptr, nullptr,
                            &texture);
    return texture;
}

}  // namespace tp
