// The picks' decode route in the Windows DLL: the device's decoder (D3DX on
// the host's device), on the host's thread. The module has no library and
// cuts nothing, so neither setting applies.
#include "textures/slots.h"
#include "textures/texture_from_file.h"

namespace tp {

Texture* DecodePicture(Device* device, const char* path, int32_t size, bool, float) {
    return DecodeSlotImage(device, path, size);
}

}  // namespace tp
