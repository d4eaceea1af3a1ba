// Placeholder decoder: yields no texture, so every slot load zero-fills.
#include "shell/device/device.h"

namespace tp {

DeviceResult CreateTextureFromFileEx(Device*, const char*, uint32_t, uint32_t, uint32_t, uint32_t,
                                     Format, Pool, uint32_t, uint32_t, uint32_t, void*, void*,
                                     Texture** texture) {
    *texture = nullptr;
    return kDeviceFail;
}

}  // namespace tp
