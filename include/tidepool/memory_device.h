// Devices whose textures live in main memory, for hosts that show the
// frames themselves: the player's recording, hack and check modes, and the
// Windows screensaver where no Direct3D 9 device can be made. A host hands
// one to the core with Session::UseDevice (or, in the portable build, as
// HostProperties::device).
#pragma once

#include <cstdint>

#include "tidepool/device.h"
#include "tidepool/memory_texture.h"

namespace tp {

// Textures in main memory, and no fixed-function state beyond what each
// device overrides.
class MemoryTextureDevice : public Device, public MemoryTextureList {
  public:
    DeviceResult Clear(uint32_t, uint32_t, float, uint32_t) override { return kDeviceOk; }
    DeviceResult SetRenderState(RenderState, uint32_t) override { return kDeviceOk; }
    DeviceResult SetPixelShaderNone() override { return kDeviceOk; }
    DeviceResult SetTextureStageState(uint32_t, TextureStageState, uint32_t) override {
        return kDeviceOk;
    }
    DeviceResult SetSamplerState(uint32_t, SamplerState, uint32_t) override { return kDeviceOk; }
    DeviceResult SetFVF(uint32_t) override { return kDeviceOk; }
};

// The presentation quad of a DrawPrimitiveUP call: a fan of two triangles
// of PresentVertex. False for anything else.
bool ReadQuad(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
              PresentVertex (&quad)[4]);

// What memory devices accept: one level of A8R8G8B8 of a sane size.
bool TextureRequestValid(uint32_t width, uint32_t height, uint32_t levels, Format format);

// Draws nothing itself: it remembers the last quad drawn and the texture it
// showed, which the host scales onto its view.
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

}  // namespace tp
