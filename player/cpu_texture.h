// A texture whose level 0 lives in main memory, rows exactly width * 4
// bytes apart, shared by the player's devices.
#pragma once

#include <cstdint>
#include <vector>

#include "tidepool/device.h"

namespace tp::player {

class CpuTexture;

// The device that made a texture hears of its last release.
class TextureOwner {
  public:
    virtual void Forget(CpuTexture* texture) = 0;

  protected:
    ~TextureOwner() = default;
};

class CpuTexture : public Texture, public Surface {
  public:
    CpuTexture(TextureOwner* owner, uint32_t width, uint32_t height);
    virtual ~CpuTexture() = default;
    CpuTexture(const CpuTexture&) = delete;
    CpuTexture& operator=(const CpuTexture&) = delete;

    DeviceResult GetSurfaceLevel(uint32_t level, Surface** surface) final;
    DeviceResult LockRect(LockedRect* locked, uint32_t flags) final;
    DeviceResult UnlockRect() override { return kDeviceOk; }
    // Texture and surface share one count: a surface keeps its texture alive.
    uint32_t Release() final;

    uint32_t width, height;
    std::vector<uint8_t> bytes;  // B, G, R, A
    uint32_t refs = 1;
    TextureOwner* owner;  // null once the device is gone
};

// The presentation quad of a DrawPrimitiveUP call: a fan of two triangles
// of PresentVertex. False for anything else.
bool ReadQuad(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
              PresentVertex (&quad)[4]);

// What the player's devices accept: one level of A8R8G8B8 of a sane size.
bool TextureRequestValid(uint32_t width, uint32_t height, uint32_t levels, Format format);

// The live textures of a device, freed with it: the module does not release
// its targets at unload, so the host owns them then.
class TextureList : public TextureOwner {
  public:
    TextureList() = default;
    TextureList(const TextureList&) = delete;
    TextureList& operator=(const TextureList&) = delete;
    ~TextureList();

    // Takes texture into the list; false (and texture deleted) when out of memory.
    bool Adopt(CpuTexture* texture);
    void Forget(CpuTexture* texture) override;

  private:
    std::vector<CpuTexture*> live_;
};

}  // namespace tp::player
