/*
 * Checks how textures are used while rendering nothing. State calls only raise the call count;
 * binding and drawing also test the texture against the list of live ones and count a fault when
 * it is not there. Creation adopts a texture into that list, and bound_ must never outlive its
 * entry.
 */
#include "tests/support/strict_device.h"

namespace tp::test {

bool StrictDevice::Admit(MemoryTexture&, MemoryTexture::Call call, uint32_t) {
    ++calls;
    const bool fallible =
        call == MemoryTexture::Call::GetSurfaceLevel || call == MemoryTexture::Call::LockRect;
    // The short circuit keeps other calls from advancing fallibleCalls, so they do not shift which
    // call failAt selects.
    return !fallible || !FailNow();
}

bool StrictDevice::LastRelease(MemoryTexture& texture) {
    // Must come before the base class handles the release, or bound_ could be left pointing at a
    // freed texture.
    if (bound_ == &texture) bound_ = nullptr;
    return MemoryTextureList::LastRelease(texture);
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
    // Null is accepted and unbinds. A rejected texture leaves the previous binding in place.
    if (texture != nullptr && !Holds(texture)) {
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
    if (vertices == nullptr || bound_ == nullptr || !Holds(bound_)) {
        ++faults;
        return kDeviceFail;
    }
    ++draws;
    return kDeviceOk;
}

DeviceResult StrictDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t, uint32_t,
                                         Format, Pool, Texture** texture) {
    ++calls;
    // FailNow is tested first so that a zero-sized request still counts towards failAt.
    if (FailNow() || width == 0 || height == 0) {
        *texture = nullptr;
        return kDeviceFail;
    }
    MemoryTexture* created = MemoryTexture::Create(width, height, this);
    if (!Adopt(created)) {
        *texture = nullptr;
        return kDeviceFail;
    }
    *texture = created;
    return kDeviceOk;
}

int StrictDevice::HeldSurfaces() const {
    int n = 0;
    // Sums references, so two surfaces held on one texture count as 2.
    for (const MemoryTexture* t : live()) n += t->surfaceRefs;
    return n;
}

int StrictDevice::LockedSurfaces() const {
    int n = 0;
    for (const MemoryTexture* t : live()) n += t->locked ? 1 : 0;
    return n;
}

void StrictDevice::ReleaseEverything() {
    FreeAll();
    bound_ = nullptr;
}

}  // namespace tp::test
