/*
 * Keeps a texture's pixels in ordinary memory behind the device's texture and surface calls, with
 * texture and surface references counted separately on one object. Each of those calls is first
 * put to the optional owner through Admit, and one that breaks the order, such as a second lock or
 * a release past zero, goes to its Fault. The object is deleted once both counts are zero and the
 * owner's LastRelease agrees. MemoryTextureList keeps a list of live textures, so that those still
 * held can be freed together.
 */
#include "tidepool/memory_texture.h"

#include <algorithm>
#include <new>

namespace tp {

bool MemoryTexture::Owner::Admit(MemoryTexture&, Call, uint32_t) {
    return true;
}
void MemoryTexture::Owner::Fault(MemoryTexture&, Call) {}
bool MemoryTexture::Owner::LastRelease(MemoryTexture&) {
    return true;
}

// Widening to size_t before the product matters: where size_t has 64 bits, 65536 x 65536 gives
// 4,294,967,296 pixels, while 32-bit arithmetic would wrap to 0.
MemoryTexture::MemoryTexture(uint32_t width_, uint32_t height_, Owner* owner_, uint32_t fill)
    : width(width_), height(height_), pixels(size_t{width_} * height_, fill), owner(owner_) {}

MemoryTexture* MemoryTexture::Create(uint32_t width, uint32_t height, Owner* owner, uint32_t fill) {
    // Hosts and the decoder call in from frames no exception may cross.
    try {
        return new MemoryTexture(width, height, owner, fill);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool MemoryTexture::Admit(Call call, uint32_t argument) {
    return owner == nullptr || owner->Admit(*this, call, argument);
}

void MemoryTexture::Fault(Call call) {
    if (owner != nullptr) owner->Fault(*this, call);
}

void MemoryTexture::DieIfUnreferenced(Call call) {
    if (textureRefs > 0 || surfaceRefs > 0) return;
    // A last release under a lock is reported first, while the object still exists for the owner
    // to look at.
    if (locked) Fault(call);
    if (owner == nullptr || owner->LastRelease(*this)) delete this;
}

DeviceResult MemoryTexture::GetSurfaceLevel(uint32_t level, Surface** surface) {
    // The owner is asked before the arguments are checked, so it sees calls with a null pointer
    // too.
    const bool admitted = Admit(Call::GetSurfaceLevel, level);
    if (surface == nullptr) return kDeviceFail;
    *surface = nullptr;
    if (!admitted || level != 0) return kDeviceFail;
    // The surface is a member of this object, not an allocation, so its count alone must keep the
    // object alive after the texture's last release.
    ++surfaceRefs;
    *surface = &level_;
    return kDeviceOk;
}

uint32_t MemoryTexture::Release() {
    Admit(Call::ReleaseTexture, 0);
    if (textureRefs <= 0) {
        Fault(Call::ReleaseTexture);
        return 0;
    }
    // The count is copied out because DieIfUnreferenced may delete this object; no member may be
    // touched after it.
    const uint32_t left = static_cast<uint32_t>(--textureRefs);
    DieIfUnreferenced(Call::ReleaseTexture);
    return left;
}

DeviceResult MemoryTexture::Level::LockRect(LockedRect* locked, uint32_t flags) {
    MemoryTexture& t = *texture_;
    const bool admitted = t.Admit(Call::LockRect, flags);
    if (locked == nullptr) return kDeviceFail;
    locked->bits = nullptr;
    if (!admitted) return kDeviceFail;
    if (t.locked) {
        t.Fault(Call::LockRect);
        return kDeviceFail;
    }
    t.locked = true;
    // Rows are packed at 4 bytes a pixel: a width of 256 gives a pitch of 1024.
    locked->pitch = static_cast<int32_t>(t.width * 4u);
    locked->bits = t.pixels.data();
    return kDeviceOk;
}

DeviceResult MemoryTexture::Level::UnlockRect() {
    MemoryTexture& t = *texture_;
    t.Admit(Call::UnlockRect, 0);
    if (!t.locked) {
        t.Fault(Call::UnlockRect);
        return kDeviceFail;
    }
    t.locked = false;
    return t.Unlocked();
}

uint32_t MemoryTexture::Level::Release() {
    MemoryTexture& t = *texture_;
    t.Admit(Call::ReleaseSurface, 0);
    if (t.surfaceRefs <= 0) {
        t.Fault(Call::ReleaseSurface);
        return 0;
    }
    const uint32_t left = static_cast<uint32_t>(--t.surfaceRefs);
    t.DieIfUnreferenced(Call::ReleaseSurface);
    return left;
}

// Takes ownership even when it fails: if the list cannot grow, the texture is deleted and the
// caller's pointer is dead.
bool MemoryTextureList::Adopt(MemoryTexture* texture) {
    if (texture == nullptr) return false;
    try {
        live_.push_back(texture);
    } catch (const std::bad_alloc&) {
        texture->owner = nullptr;
        delete texture;
        return false;
    }
    return true;
}

bool MemoryTextureList::LastRelease(MemoryTexture& texture) {
    // Only the list entry goes here; returning true leaves the delete to DieIfUnreferenced.
    live_.erase(std::remove(live_.begin(), live_.end(), &texture), live_.end());
    return true;
}

void MemoryTextureList::FreeAll() {
    // Deletes whatever the reference counts say, so pointers still held elsewhere must not be used
    // afterwards.
    for (MemoryTexture* texture : live_) {
        texture->owner = nullptr;
        delete texture;
    }
    live_.clear();
}

bool MemoryTextureList::Holds(const Texture* texture) const {
    return std::find(live_.begin(), live_.end(), texture) != live_.end();
}

}  // namespace tp
