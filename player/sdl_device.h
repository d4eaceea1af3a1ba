// The device interface over SDL_Renderer: the module's targets become
// streaming textures, and its quad is drawn with SDL_RenderGeometry, so the
// GPU does the stretching where there is one.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "tidepool/device.h"
#include "tidepool/memory_device.h"
#include "tidepool/memory_texture.h"

namespace tp::player {

class SdlTexture final : public MemoryTexture {
  public:
    SdlTexture(Owner* owner, uint32_t width, uint32_t height, SDL_Texture* gpu);
    ~SdlTexture() override;

    SDL_Texture* gpu;  // null for system-memory textures

  protected:
    // Uploads what the CPU wrote; SDL's pitch may differ from width * 4.
    DeviceResult Unlocked() override;
};

class SdlDevice final : public MemoryTextureDevice {
  public:
    explicit SdlDevice(SDL_Renderer* renderer) : renderer_(renderer) {}

    DeviceResult SetRenderState(RenderState state, uint32_t value) override;
    DeviceResult SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) override;
    DeviceResult SetTexture(uint32_t stage, Texture* texture) override;
    DeviceResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) override;
    DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, Texture** texture) override;
    bool LastRelease(MemoryTexture& texture) override;

  private:
    SDL_Renderer* renderer_;
    SdlTexture* bound_ = nullptr;
    bool blend_ = false;  // alpha blending, off in the module's fixed state
    bool linear_ = true;  // magnification filter
};

}  // namespace tp::player
