// What the player's devices share: a base with their textures in
// tp::MemoryTexture, and these checks of what the module asks.
#pragma once

#include <cstdint>

#include "tidepool/device.h"
#include "tidepool/memory_texture.h"

namespace tp::player {

// What the player's devices have in common: textures in main memory, and
// no fixed-function state of their own beyond what each one overrides.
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

// What the player's devices accept: one level of A8R8G8B8 of a sane size.
bool TextureRequestValid(uint32_t width, uint32_t height, uint32_t levels, Format format);

}  // namespace tp::player
