// A recording fake of the device interface: every call is logged with its
// arguments, textures live in memory, and chosen calls can be made to fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tidepool/device.h"
#include "tidepool/memory_texture.h"

namespace tp::test {

class FakeDevice;

// Every texture is kept by its device, by id, after its last release too.
class FakeTexture final : public MemoryTexture {
  public:
    FakeTexture(FakeDevice* owner, int id, uint32_t width, uint32_t height);
    int id;
};

struct DeviceCall {
    std::string op;                   // "Clear", "SetRenderState", "CreateTexture", "LockRect", ...
    std::vector<uint64_t> args;       // integer arguments in order
    std::vector<float> floats;        // float arguments in order
    int texture = -1;                 // id of the texture involved, -1 for none
    std::vector<PresentVertex> quad;  // DrawPrimitiveUP only
};

class FakeDevice final : public Device, public MemoryTexture::Owner {
  public:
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

    // Makes the n-th call (counted from 1 since the last Reset) of an
    // operation fail: "CreateTexture", "GetSurfaceLevel" or "LockRect".
    void FailCall(const std::string& op, int n);
    void ClearLog() { calls.clear(); }
    int Count(const std::string& op) const;

    // What is still referenced or locked.
    int LiveTextures() const;
    int HeldSurfaces() const;
    int LockedSurfaces() const;
    FakeTexture* TextureById(int id) const;
    // Test teardown: drops every reference the module left (the module does
    // not release targets at Destroy or unload).
    void ReleaseEverything();

    std::vector<DeviceCall> calls;
    std::vector<std::unique_ptr<FakeTexture>> textures;  // every texture ever created, by id
    DeviceResult drawResult = kDeviceOk;                 // what DrawPrimitiveUP returns

    // Counts a call of op and says whether it is one chosen to fail.
    bool ShouldFail(const std::string& op);

    // Texture and surface calls: logged, and failed where chosen.
    bool Admit(MemoryTexture& texture, MemoryTexture::Call call, uint32_t argument) override;
    bool LastRelease(MemoryTexture&) override { return false; }

  private:
    struct Failure {
        std::string op;
        int n;
    };
    std::vector<Failure> failures_;
    std::vector<std::pair<std::string, int>> counts_;
};

}  // namespace tp::test
