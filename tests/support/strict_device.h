// A device that owns its textures for real: a texture is freed at its last
// release, so AddressSanitizer reports any use after release and
// LeakSanitizer any texture the module forgets. It records nothing, so a long
// run through it allocates nothing per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "tidepool/device.h"
#include "tidepool/memory_texture.h"

namespace tp::test {

class StrictDevice final : public Device, public MemoryTextureList {
  public:
    StrictDevice() = default;
    StrictDevice(const StrictDevice&) = delete;
    StrictDevice& operator=(const StrictDevice&) = delete;
    // The host's teardown: frees whatever is still held.
    ~StrictDevice();

    DeviceResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    DeviceResult SetRenderState(RenderState state, uint32_t value) override;
    DeviceResult SetPixelShaderNone() override;
    DeviceResult SetTextureStageState(uint32_t stage, TextureStageState type,
                                      uint32_t value) override;
    DeviceResult SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) override;
    DeviceResult SetTexture(uint32_t stage, Texture* texture) override;
    DeviceResult SetFVF(uint32_t fvf) override;
    DeviceResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) override;
    DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, Texture** texture) override;

    int LiveTextures() const { return static_cast<int>(live().size()); }
    int HeldSurfaces() const;
    int LockedSurfaces() const;
    // Drops every reference still held (the module keeps its targets past
    // Destroy and unload, so the host lets go of them itself).
    void ReleaseEverything();

    // The n-th fallible call (CreateTexture, GetSurfaceLevel, LockRect),
    // counted from 1 over the device's life, fails; 0 fails none.
    int failAt = 0;
    int fallibleCalls = 0;
    // Calls the interface forbids: an unknown or released texture handed
    // back, a lock of a locked surface, an unlock of an unlocked one, a
    // texture freed while locked, a draw with no texture set.
    int faults = 0;
    int draws = 0;  // successful DrawPrimitiveUP calls
    int calls = 0;  // every call, for "touched nothing" checks

    // Counts a fallible call and says whether it is the one chosen to fail.
    bool FailNow() { return ++fallibleCalls == failAt; }

    bool Admit(MemoryTexture& texture, MemoryTexture::Call call, uint32_t argument) override;
    void Fault(MemoryTexture&, MemoryTexture::Call) override { ++faults; }
    bool LastRelease(MemoryTexture& texture) override;

  private:
    const Texture* bound_ = nullptr;
};

}  // namespace tp::test
