// A device whose textures live in main memory: the host for record mode and
// hack mode, which scale the presented target themselves. It remembers the
// last quad drawn and the texture it showed.
#pragma once

#include <cstdint>

#include "player/device_support.h"
#include "tidepool/device.h"
#include "tidepool/memory_texture.h"

namespace tp::player {

class MemoryDevice final : public MemoryTextureDevice {
  public:
    DeviceResult SetTexture(uint32_t stage, Texture* texture) override;
    DeviceResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) override;
    DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, Texture** texture) override;
    bool LastRelease(MemoryTexture& texture) override;

    // What the last draw showed: the texture bound at the time (null when
    // none was) and its quad. The host clears drawn before each frame.
    bool drawn = false;
    MemoryTexture* drawnTexture = nullptr;
    PresentVertex drawnQuad[4] = {};

  private:
    MemoryTexture* bound_ = nullptr;
};

}  // namespace tp::player
