// A texture whose one level lives in main memory, rows exactly width * 4
// bytes apart: what the image decoder hands out, and the texture of any
// device that keeps its pixels on the CPU. It is counted as COM counts: the
// texture and its level-0 surface hold references of their own, and the
// object lives while either has one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tidepool/device.h"

namespace tp {

class MemoryTexture : public Texture {
  public:
    enum class Call { GetSurfaceLevel, ReleaseTexture, LockRect, UnlockRect, ReleaseSurface };

    // What the device that made a texture hears of it. Every hook has a
    // default, so a device overrides only what it watches.
    class Owner {
      public:
        // Each call as it comes, with its integer argument (the level, the
        // lock flags, else 0). For GetSurfaceLevel and LockRect, false makes
        // the call fail; for the others the answer is not read.
        virtual bool Admit(MemoryTexture& texture, Call call, uint32_t argument);
        // A call the contract forbids: a second lock, an unlock of an
        // unlocked surface, a release of a reference not held, or the last
        // release while locked.
        virtual void Fault(MemoryTexture& texture, Call call);
        // The last reference is gone; true lets the texture delete itself.
        virtual bool LastRelease(MemoryTexture& texture);

      protected:
        ~Owner() = default;
    };

    // Every pixel starts as fill. Throws std::bad_alloc; Create does not.
    MemoryTexture(uint32_t width, uint32_t height, Owner* owner, uint32_t fill = 0);
    // Null when memory runs out.
    static MemoryTexture* Create(uint32_t width, uint32_t height, Owner* owner = nullptr,
                                 uint32_t fill = 0);
    virtual ~MemoryTexture() = default;
    MemoryTexture(const MemoryTexture&) = delete;
    MemoryTexture& operator=(const MemoryTexture&) = delete;

    DeviceResult GetSurfaceLevel(uint32_t level, Surface** surface) final;
    uint32_t Release() final;

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(pixels.data()); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(pixels.data()); }

    const uint32_t width, height;
    std::vector<uint32_t> pixels;  // bytes B, G, R, A in memory order
    int textureRefs = 1;           // references held on the texture
    int surfaceRefs = 0;           // references held on its level-0 surface
    bool locked = false;
    Owner* owner;  // null once the device is gone

  protected:
    // After a successful unlock, when what the CPU wrote is final; its
    // result is the unlock's (a device with a GPU copy uploads here).
    virtual DeviceResult Unlocked() { return kDeviceOk; }

  private:
    class Level final : public Surface {
      public:
        explicit Level(MemoryTexture* texture) : texture_(texture) {}
        DeviceResult LockRect(LockedRect* locked, uint32_t flags) override;
        DeviceResult UnlockRect() override;
        uint32_t Release() override;

      private:
        MemoryTexture* texture_;
    };

    bool Admit(Call call, uint32_t argument);
    void Fault(Call call);
    // Deletes the texture when nothing references it and its owner agrees.
    void DieIfUnreferenced(Call call);

    Level level_{this};
};

// The live textures of a device, freed with it: the module does not release
// its render targets at unload, so the host owns them then.
class MemoryTextureList : public MemoryTexture::Owner {
  public:
    MemoryTextureList() = default;
    MemoryTextureList(const MemoryTextureList&) = delete;
    MemoryTextureList& operator=(const MemoryTextureList&) = delete;
    ~MemoryTextureList() { FreeAll(); }

    // Takes texture into the list; false (and texture deleted) when out of
    // memory or when texture is null.
    bool Adopt(MemoryTexture* texture);
    // Forgets the texture and lets it go.
    bool LastRelease(MemoryTexture& texture) override;
    // Frees every texture still held, whatever its references.
    void FreeAll();

    bool Holds(const Texture* texture) const;
    const std::vector<MemoryTexture*>& live() const { return live_; }

  private:
    std::vector<MemoryTexture*> live_;
};

}  // namespace tp
