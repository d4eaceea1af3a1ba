#include "tests/support/strict_device.h"

#include <algorithm>
#include <memory>

namespace tp::test {

class StrictTexture;

class StrictSurface final : public Surface {
  public:
    explicit StrictSurface(StrictTexture* texture) : texture_(texture) {}
    DeviceResult LockRect(LockedRect* locked, uint32_t flags) override;
    DeviceResult UnlockRect() override;
    uint32_t Release() override;

  private:
    StrictTexture* texture_;
};

class StrictTexture final : public Texture {
  public:
    StrictTexture(StrictDevice* owner, uint32_t width, uint32_t height)
        : owner(owner),
          width(width),
          height(height),
          pixels(std::make_unique<uint32_t[]>(size_t{width} * height)) {}

    DeviceResult GetSurfaceLevel(uint32_t level, Surface** surface) override {
        ++owner->calls;
        if (owner->FailNow() || level != 0) {
            *surface = nullptr;
            return kDeviceFail;
        }
        ++surfaceRefs;
        *surface = &surface_;
        return kDeviceOk;
    }

    uint32_t Release() override {
        ++owner->calls;
        if (textureRefs <= 0) {
            ++owner->faults;
            return 0;
        }
        --textureRefs;
        const uint32_t left = static_cast<uint32_t>(textureRefs);
        DieIfUnreferenced();
        return left;
    }

    // As with COM, a surface reference keeps its texture alive.
    void DieIfUnreferenced() {
        if (textureRefs > 0 || surfaceRefs > 0) return;
        if (locked) ++owner->faults;
        owner->Forget(this);
        delete this;
    }

    StrictDevice* owner;
    uint32_t width, height;
    std::unique_ptr<uint32_t[]> pixels;
    int textureRefs = 1;
    int surfaceRefs = 0;
    bool locked = false;

  private:
    StrictSurface surface_{this};
};

DeviceResult StrictSurface::LockRect(LockedRect* locked, uint32_t) {
    StrictTexture& t = *texture_;
    ++t.owner->calls;
    if (t.owner->FailNow()) {
        locked->bits = nullptr;
        return kDeviceFail;
    }
    if (t.locked) {
        ++t.owner->faults;
        locked->bits = nullptr;
        return kDeviceFail;
    }
    t.locked = true;
    locked->pitch = static_cast<int32_t>(t.width * 4);
    locked->bits = t.pixels.get();
    return kDeviceOk;
}

DeviceResult StrictSurface::UnlockRect() {
    StrictTexture& t = *texture_;
    ++t.owner->calls;
    if (!t.locked) {
        ++t.owner->faults;
        return kDeviceFail;
    }
    t.locked = false;
    return kDeviceOk;
}

uint32_t StrictSurface::Release() {
    StrictTexture& t = *texture_;
    ++t.owner->calls;
    if (t.surfaceRefs <= 0) {
        ++t.owner->faults;
        return 0;
    }
    --t.surfaceRefs;
    const uint32_t left = static_cast<uint32_t>(t.surfaceRefs);
    t.DieIfUnreferenced();
    return left;
}

StrictDevice::~StrictDevice() {
    ReleaseEverything();
}

DeviceResult StrictDevice::Clear(uint32_t, uint32_t, float, uint32_t) {
    ++calls;
    return kDeviceOk;
}
DeviceResult StrictDevice::SetRenderState(RenderState, uint32_t) {
    ++calls;
    return kDeviceOk;
}
DeviceResult StrictDevice::SetPixelShaderNone() {
    ++calls;
    return kDeviceOk;
}
DeviceResult StrictDevice::SetTextureStageState(uint32_t, TextureStageState, uint32_t) {
    ++calls;
    return kDeviceOk;
}
DeviceResult StrictDevice::SetSamplerState(uint32_t, SamplerState, uint32_t) {
    ++calls;
    return kDeviceOk;
}
DeviceResult StrictDevice::SetFVF(uint32_t) {
    ++calls;
    return kDeviceOk;
}

DeviceResult StrictDevice::SetTexture(uint32_t, Texture* texture) {
    ++calls;
    if (texture != nullptr && !IsLive(texture)) {
        ++faults;
        return kDeviceFail;
    }
    bound_ = texture;
    return kDeviceOk;
}

DeviceResult StrictDevice::DrawPrimitiveUP(PrimitiveType, uint32_t, const void* vertices,
                                           uint32_t) {
    ++calls;
    // The bound texture must still be alive when it is drawn.
    if (vertices == nullptr || bound_ == nullptr || !IsLive(bound_)) {
        ++faults;
        return kDeviceFail;
    }
    ++draws;
    return kDeviceOk;
}

DeviceResult StrictDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t, uint32_t,
                                         Format, Pool, Texture** texture) {
    ++calls;
    if (FailNow() || width == 0 || height == 0) {
        *texture = nullptr;
        return kDeviceFail;
    }
    auto* created = new StrictTexture(this, width, height);
    live_.push_back(created);
    *texture = created;
    return kDeviceOk;
}

int StrictDevice::HeldSurfaces() const {
    int n = 0;
    for (const StrictTexture* t : live_) n += t->surfaceRefs;
    return n;
}

int StrictDevice::LockedSurfaces() const {
    int n = 0;
    for (const StrictTexture* t : live_) n += t->locked ? 1 : 0;
    return n;
}

void StrictDevice::ReleaseEverything() {
    for (StrictTexture* t : live_) delete t;
    live_.clear();
    bound_ = nullptr;
}

void StrictDevice::Forget(StrictTexture* texture) {
    live_.erase(std::remove(live_.begin(), live_.end(), texture), live_.end());
    if (bound_ == texture) bound_ = nullptr;
}

bool StrictDevice::IsLive(const Texture* texture) const {
    return std::find(live_.begin(), live_.end(), texture) != live_.end();
}

}  // namespace tp::test
