// A recording fake of the device interface: every call is logged with its
// arguments, textures live in memory, and chosen calls can be made to fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tidepool/device.h"

namespace tp::test {

class FakeDevice;

class FakeTexture;

// Level 0 of a FakeTexture.
class FakeSurface final : public Surface {
  public:
    explicit FakeSurface(FakeTexture* texture) : texture_(texture) {}
    DeviceResult LockRect(LockedRect* locked, uint32_t flags) override;
    DeviceResult UnlockRect() override;
    uint32_t Release() override;

  private:
    FakeTexture* texture_;
};

class FakeTexture final : public Texture {
  public:
    FakeTexture(FakeDevice* owner, int id, uint32_t width, uint32_t height);

    DeviceResult GetSurfaceLevel(uint32_t level, Surface** surface) override;
    uint32_t Release() override;

    int id;
    uint32_t width, height;
    std::vector<uint32_t> pixels;  // rows exactly width apart
    int textureRefs = 1;           // references held on the texture
    int surfaceRefs = 0;           // references held on its level-0 surface
    bool locked = false;

    FakeSurface surface{this};
    FakeDevice* owner;
};

struct DeviceCall {
    std::string op;                   // "Clear", "SetRenderState", "CreateTexture", "LockRect", ...
    std::vector<uint64_t> args;       // integer arguments in order
    std::vector<float> floats;        // float arguments in order
    int texture = -1;                 // id of the texture involved, -1 for none
    std::vector<PresentVertex> quad;  // DrawPrimitiveUP only
};

class FakeDevice final : public Device {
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

  private:
    struct Failure {
        std::string op;
        int n;
    };
    std::vector<Failure> failures_;
    std::vector<std::pair<std::string, int>> counts_;
};

}  // namespace tp::test
